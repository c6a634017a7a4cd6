import com.company.qxsdk.api.DeviceInfo;
import com.company.qxsdk.api.FrameData;
import com.company.qxsdk.enumeration.EGrabStrategy;
import com.company.qxsdk.enumeration.EImageOutFormat;
import com.company.qxsdk.enumeration.EInterfaceType;
import com.company.qxsdk.impl.JniApi;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;

/**
 * Takes frames of the first GigE Vision camera through the Java binding, raw, and prints the frames that were whole,
 * the seconds that they took and the processor seconds of the whole VM meanwhile. The first frames only warm up.
 */
public final class JavaFrames {
    public static void main(String[] args) {
        int frames = args.length > 0 ? Integer.parseInt(args[0]) : 1000;
        System.loadLibrary("QXSDK");
        ArrayList<DeviceInfo> devices = null;
        for (int tries = 0; tries < 100 && (devices == null || devices.isEmpty()); ++tries) {
            devices = JniApi.enumDevices(EInterfaceType.typeGige);
        }
        long h = devices == null || devices.isEmpty() ? 0 : JniApi.createCameraHandleByCameraKey(devices.get(0).key);
        if (h == 0 || !JniApi.open(h) || !JniApi.setImageOutFormat(h, EImageOutFormat.imageOutFormatRaw)
            || !JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential)) {
            System.err.println("no camera");
            System.exit(2);
        }
        com.sun.management.OperatingSystemMXBean system =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
        FrameData frame = new FrameData();
        int whole = 0;
        long wall = 0;
        long cpu = 0;
        for (int count = -20; count < frames; ++count) {
            if (count == 0) {
                wall = System.nanoTime();
                cpu = system.getProcessCpuTime();
            }
            if (!JniApi.getFrame(h, frame, 5000)) {
                break;
            }
            if (count >= 0 && frame.valid && frame.frameStatus == 0 && frame.image.length == frame.imageSize
                && frame.imageSize == frame.imageWidth * frame.imageHeight) {
                ++whole;
            }
        }
        System.out.println(whole + " " + (System.nanoTime() - wall) / 1e9 + " " + (system.getProcessCpuTime() - cpu) / 1e9);
        JniApi.destroyCameraHandle(h);
    }
}

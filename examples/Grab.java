// Opens the first camera and prints the size of the first ten frames that reach a frame handler.
//
//     java -Djava.library.path=$(pkg-config --variable=libdir qxsdk) -cp $(pkg-config --variable=jar qxsdk):. Grab

import com.company.qxsdk.api.DeviceInfo;
import com.company.qxsdk.api.EventCallBack;
import com.company.qxsdk.api.FrameData;
import com.company.qxsdk.enumeration.EGrabStrategy;
import com.company.qxsdk.enumeration.EInterfaceType;
import com.company.qxsdk.impl.JniApi;
import java.util.ArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

public final class Grab {
    private static final int FrameCount = 10;
    private static final int FrameTimeoutSeconds = 5;
    private static final int UsageError = 2;
    private static final String Usage =
            "usage: Grab\nPrints the size of the first ten frames of the first camera that reach a frame handler.";

    private Grab() {}

    public static void main(String[] args) throws InterruptedException {
        if (args.length > 0) {
            boolean help = args[0].equals("--help");
            if (!help) {
                System.err.println("Grab takes no argument, not " + args[0]);
            }
            (help ? System.out : System.err).println(Usage);
            System.exit(help ? 0 : UsageError);
        }
        // Loads libQXSDK.so from java.library.path; loading it binds the natives of JniApi.
        System.loadLibrary("QXSDK");
        ArrayList<DeviceInfo> cameras = JniApi.enumDevices(EInterfaceType.typeAll);
        if (cameras == null || cameras.isEmpty()) {
            System.out.println("No camera found. The log is ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
                    + "SDKLOG_default.properties moves it.\nA GigE Vision camera that is not found may be behind a "
                    + "firewall or rp_filter: see docs/gige-network.md.");
            System.exit(1);
        }
        long camera = JniApi.createCameraHandleByIndex(0);
        boolean grabbed = camera != 0 && JniApi.open(camera) && grab(camera);
        if (camera != 0) {
            JniApi.close(camera);
            JniApi.destroyCameraHandle(camera);
        }
        System.exit(grabbed ? 0 : 1);
    }

    private static boolean grab(long camera) throws InterruptedException {
        CountDownLatch frames = new CountDownLatch(FrameCount);
        // Called on the library's frame thread, one frame at a time.
        EventCallBack onFrame = new EventCallBack() {
            @Override
            public void frameArgProc(FrameData frame) {
                if (frames.getCount() > 0) {
                    System.out.println("Frame " + frame.blockID + ": " + frame.imageWidth + " x " + frame.imageHeight);
                    frames.countDown();
                }
            }
        };
        if (!JniApi.attachGrabbing(camera, onFrame)) {
            return false;
        }
        boolean all = JniApi.startGrabbing(camera, EGrabStrategy.grabStrategySequential)
                && frames.await(FrameTimeoutSeconds * FrameCount, TimeUnit.SECONDS);
        // No frame reaches the handler once stopGrabbing has returned.
        JniApi.stopGrabbing(camera);
        JniApi.detachGrabbing(camera, onFrame);
        if (!all) {
            System.out.println("Fewer than " + FrameCount + " frames came.");
        }
        return all;
    }
}

import com.company.qxsdk.api.DeviceInfo;
import com.company.qxsdk.api.DiscoveryModeInfo;
import com.company.qxsdk.api.EventCallBack;
import com.company.qxsdk.api.FrameChunkData;
import com.company.qxsdk.api.FrameData;
import com.company.qxsdk.api.ICamera;
import com.company.qxsdk.api.SMsgChannelArg;
import com.company.qxsdk.api.SParamUpdataArg;
import com.company.qxsdk.api.SStreamArg;
import com.company.qxsdk.api.StreamStatisticsInfo;
import com.company.qxsdk.enumeration.EBayerDemosaic;
import com.company.qxsdk.enumeration.ECameraAccessPermission;
import com.company.qxsdk.enumeration.ECameraType;
import com.company.qxsdk.enumeration.EConnectStatus;
import com.company.qxsdk.enumeration.EDiscoveryMode;
import com.company.qxsdk.enumeration.EGrabStrategy;
import com.company.qxsdk.enumeration.EImageOutFormat;
import com.company.qxsdk.enumeration.EInterfaceType;
import com.company.qxsdk.enumeration.EPayloadType;
import com.company.qxsdk.enumeration.EPixelType;
import com.company.qxsdk.enumeration.EQxBoolean;
import com.company.qxsdk.enumeration.EQxDouble;
import com.company.qxsdk.enumeration.EQxInt;
import com.company.qxsdk.impl.CameraImpl;
import com.company.qxsdk.impl.CameraImpl.EParameterNodeType;
import com.company.qxsdk.impl.JniApi;
import com.company.qxsdk.internal.impl.JniInternalApi;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Drives the Java binding against the simulated camera that the test has started. The first argument names a scenario,
 * the second a folder for the files that the test checks. A failed check prints a line "FAIL ..." and makes the exit
 * status 1.
 */
public final class JniCheck {
    private static int failures = 0;
    private static Path folder;

    public static void main(String[] args) throws Exception {
        folder = Path.of(args.length > 1 ? args[1] : ".");
        System.loadLibrary("QXSDK");
        switch (args[0]) {
            case "load": load(); break;
            case "features": features(); break;
            case "noHandle": noHandle(); break;
            case "failures": failures(); break;
            case "frames": frames(); break;
            case "chunks": chunks(); break;
            case "convert": convert(); break;
            case "callbacks": callbacks(); break;
            case "connection": connection(args[2].equals("ex")); break;
            case "stream": longStream(Integer.parseInt(args[2])); break;
            case "teardown": teardown(args[2]); break;
            case "stop": stopWhileBehind(); break;
            case "identity": identity(); break;
            case "openedAtOnce": openedAtOnce(args[2]); break;
            case "destroyedWhileOpening": destroyedWhileOpening(args[2]); break;
            case "closesOnlyItsOwn": closesOnlyItsOwn(args[2]); break;
            case "heldConnection": heldConnection(args[2], args[3], List.of(args).subList(4, args.length)); break;
            default: fail("no scenario " + args[0]);
        }
        System.out.println(failures == 0 ? "PASSED" : failures + " FAILED");
        System.exit(failures == 0 ? 0 : 1);
    }

    // Checks

    static void fail(String what) {
        ++failures;
        System.out.println("FAIL " + what);
        new Throwable().printStackTrace(System.out);
    }

    static void check(boolean condition, String what) {
        if (!condition) {
            fail(what);
        }
    }

    static void equal(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            fail(what + ": expected [" + expected + "], got [" + actual + "]");
        }
    }

    /** Opens the first camera of a discovery, and answers its handle. */
    static long openFirst() {
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() >= 1, "a camera is found");
        long handle = JniApi.createCameraHandleByIndex(0);
        check(handle != 0, "a handle by index");
        check(JniApi.open(handle), "open");
        return handle;
    }

    static String text(StringBuffer buffer) {
        return buffer.toString();
    }

    // Scenarios

    static void load() {
        check(JniApi.getVersion() != null && !JniApi.getVersion().isEmpty(), "getVersion");
        System.out.println("version " + JniApi.getVersion());
    }

    /** With a Java side that lacks a member of the class cache, no handle is made, and nothing crashes. */
    static void noHandle() {
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() == 1, "one camera");
        equal(0L, JniApi.createCameraHandleByIndex(0), "no handle");
        check(!JniApi.isOpen(0), "nothing to open");
    }

    static void features() throws Exception {
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() == 1, "one camera");
        DeviceInfo info = devices.get(0);
        equal(ECameraType.typeGige, info.type, "type");
        equal("QXSDK", info.vendorName, "vendorName");
        equal("SimCam", info.modelName, "modelName");
        equal("SIM0001", info.serialNumber, "serialNumber");
        byte[] raw = {(byte) 0xC3, (byte) 0x28, 'c', 'a', 'm', (byte) 0xE2, (byte) 0x82, (byte) 0xAC};
        equal(new String(raw, StandardCharsets.UTF_8), info.name, "a name of bad UTF-8, decoded as Java decodes it");

        ArrayList<DeviceInfo> unicast =
            JniApi.enumDevicesEx(EDiscoveryMode.unicast, new DiscoveryModeInfo("192.168.10.2", 0, null));
        check(unicast != null && unicast.size() == 1 && unicast.get(0).key.equals(info.key), "found by unicast");
        ArrayList<DeviceInfo> broadcast = JniApi.enumDevicesEx(EDiscoveryMode.broadcast, null);
        check(broadcast != null && broadcast.size() == 1, "found by broadcast");
        long byIndex = JniApi.createCameraHandleByIndex(0);
        long byKey = JniApi.createCameraHandleByCameraKey(info.key);
        long byIp = JniApi.createCameraHandleByIPAddress("192.168.10.2");
        check(byIndex != 0 && byIndex == byKey && byKey == byIp, "one handle by index, key and address");
        equal(0L, JniApi.createCameraHandleByIndex(1), "an index beyond the list");
        equal(0L, JniApi.createCameraHandleByIndex(-1), "a negative index");
        equal(0L, JniApi.createCameraHandleByCameraKey(""), "an empty key");
        long h = byIndex;

        check(!JniApi.isOpen(h), "closed at first");
        check(!JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "no stream before open");
        check(JniApi.open(h) && JniApi.isOpen(h), "open");
        equal(ECameraType.typeGige, JniApi.getCameraType(h), "getCameraType");
        equal(EInterfaceType.typeGige, JniApi.getInterfaceType(h), "getInterfaceType");
        check(JniApi.getInterfaceName(h).contains("192.168.10.1"), "getInterfaceName");
        equal(info.key, JniApi.getKey(h), "getKey");
        equal("1.0.0", JniApi.getDeviceVersion(h), "getDeviceVersion");
        equal("Simulated camera", JniApi.getManufactureInfo(h), "getManufactureInfo");

        // Integer, with the register that the camera holds
        EQxInt i = new EQxInt();
        check(JniApi.intParamSetValue(h, "Width", 256), "set Width");
        check(JniApi.intParamGetValue(h, "Width", i), "get Width");
        equal(256, i.value, "Width");
        Long register = new Long(0);
        equal(4, JniInternalApi.readReg(h, 0x51000000L, register, 4), "readReg of Width");
        equal(256, Integer.reverseBytes((int) register.longValue()), "the register in network order");
        check(JniApi.intParamGetMinValue(h, "Width", i) && i.value == 8, "min of Width");
        check(JniApi.intParamGetIncrement(h, "Width", i) && i.value == 4, "increment of Width");
        check(JniApi.intParamGetMaxValue(h, "Width", i) && i.value >= 256, "max of Width");
        check(!JniApi.intParamSetValue(h, "Width", 257), "a value off the increment");

        // Float
        EQxDouble d = new EQxDouble();
        check(JniApi.doubleParamSetValue(h, "ExposureTime", 5000.0), "set ExposureTime");
        check(JniApi.doubleParamGetValue(h, "ExposureTime", d), "get ExposureTime");
        equal(5000.0, d.value, "ExposureTime");
        check(JniApi.doubleParamGetMinValue(h, "ExposureTime", d) && d.value <= 5000.0, "min of ExposureTime");
        check(JniApi.doubleParamGetMaxValue(h, "ExposureTime", d) && d.value >= 5000.0, "max of ExposureTime");

        // Enumeration
        ArrayList<String> symbols = JniApi.enumParamGetEnumSymbolList(h, "TriggerMode");
        equal(List.of("Off", "On"), symbols, "the symbols of TriggerMode");
        check(JniApi.enumParamSetValueSymbol(h, "TriggerMode", "On"), "set TriggerMode");
        StringBuffer buffer = new StringBuffer("old content");
        check(JniApi.enumParamGetValueSymbol(h, "TriggerMode", buffer), "get TriggerMode");
        equal("On", text(buffer), "TriggerMode, and nothing of the buffer's old content");
        check(JniApi.enumParamGetValue(h, "TriggerMode", i), "TriggerMode's value");
        int on = i.value;
        check(JniApi.enumParamGetValueBySymbol(h, "TriggerMode", "Off", i), "value of Off");
        check(JniApi.enumParamSetValue(h, "TriggerMode", i.value), "set TriggerMode by value");
        check(JniApi.enumParamGetSymbolByValue(h, "TriggerMode", on, buffer), "symbol of On");
        equal("On", text(buffer), "the symbol of On");
        check(JniApi.enumParamGetValueSymbol(h, "TriggerMode", buffer), "TriggerMode again");
        equal("Off", text(buffer), "TriggerMode off");
        equal(new ArrayList<String>(), JniApi.enumParamGetEnumSymbolList(h, "NoSuchFeature"), "no symbols");
        check(!JniApi.enumParamSetValue(h, "TriggerMode", -1), "-1 is no entry");

        // Boolean
        EQxBoolean b = new EQxBoolean();
        check(JniApi.booleanParamSetValue(h, "LineInverter", true), "set LineInverter");
        check(JniApi.booleanParamGetValue(h, "LineInverter", b) && b.value, "get LineInverter");
        check(JniApi.booleanParamSetValue(h, "LineInverter", false), "clear LineInverter");
        check(JniApi.booleanParamGetValue(h, "LineInverter", b) && !b.value, "LineInverter cleared");

        // String
        check(JniApi.stringParamSetValue(h, "DeviceUserID", "Line 4"), "set DeviceUserID");
        check(JniApi.stringParamGetValue(h, "DeviceUserID", buffer), "get DeviceUserID");
        equal("Line 4", text(buffer), "DeviceUserID");
        check(!JniApi.stringParamSetValue(h, "DeviceUserID", ""), "an empty value is not written");
        byte[] userId = new byte[16];
        equal(16, JniInternalApi.readMemory(h, 0xE8, userId, 16), "readMemory of DeviceUserID");
        equal("Line 4", new String(userId, 0, 6, StandardCharsets.US_ASCII), "the camera holds the name");

        // Command
        check(JniApi.cmdParamCmdExecute(h, "TriggerSoftware"), "execute TriggerSoftware");

        // Flags
        check(JniApi.paramIsAvailable(h, EParameterNodeType.intNode, "Width"), "Width is available");
        check(JniApi.paramIsReadable(h, EParameterNodeType.intNode, "Width"), "Width is readable");
        check(JniApi.paramIsWriteable(h, EParameterNodeType.intNode, "Width"), "Width is writeable");
        check(JniApi.paramIsValid(h, EParameterNodeType.cmdNode, "TriggerSoftware"), "TriggerSoftware is valid");
        check(!JniApi.paramIsValid(h, EParameterNodeType.intNode, "NoSuchFeature"), "no such feature");
        check(!JniApi.paramIsWriteable(h, EParameterNodeType.intNode, "SensorWidth"), "SensorWidth is read only");

        // Registers and memory
        equal(4, JniInternalApi.writeReg(h, 0x51000000L, Integer.reverseBytes(128) & 0xFFFFFFFFL, 4), "writeReg");
        check(JniApi.intParamGetValue(h, "Width", i), "Width after writeReg");
        byte[] memory = {'A', 'B', 'C', 'D', 0, 0, 0, 0};
        equal(8, JniInternalApi.writeMemory(h, 0xE8, memory, 8), "writeMemory");
        byte[] back = new byte[8];
        equal(8, JniInternalApi.readMemory(h, 0xE8, back, 8), "readMemory");
        equal(new String(memory, StandardCharsets.US_ASCII), new String(back, StandardCharsets.US_ASCII), "memory");

        // GigE and USB views
        equal("192.168.10.2", JniApi.getGigECameraIpAddress(h), "camera address");
        equal("255.255.255.0", JniApi.getGigECameraSubnetMask(h), "camera mask");
        equal("02:51:58:00:00:01", JniApi.getGigECameraMacAddress(h), "camera MAC");
        equal("192.168.10.1", JniApi.getGigEInterfaceIpAddress(h), "adapter address");
        equal(ECameraAccessPermission.accessPermissionControl, JniApi.getGigECameraAccessPermission(h), "permission");
        check(JniApi.setGigECameraAnswerTimeout(h, 65536 + 500), "answer time-out");
        equal(null, JniApi.getUsbCameraSpeed(h), "no USB view");
        check(!JniApi.isUsbCameraDriverInstalled(h), "no USB flag");
        equal(null, JniApi.getUsbInterfaceVendorID(h), "no USB interface");

        // Configuration files
        String file = folder.resolve("camera.cfg").toString();
        check(JniApi.saveDeviceCfg(h, file), "saveDeviceCfg");
        ArrayList<String> errors = new ArrayList<>();
        check(JniApi.loadDeviceCfg(h, file, errors), "loadDeviceCfg");
        check(!JniApi.saveDeviceCfg(h, ""), "an empty file name");

        check(JniApi.close(h) && !JniApi.isOpen(h), "close");
        check(!JniApi.forceGigECameraIpAddress(h, "192.168.10.7", "", "0.0.0.0"), "an empty mask goes as none");
        check(JniApi.forceGigECameraIpAddress(h, "192.168.10.7", "255.255.255.0", "0.0.0.0"), "force an address");
        JniApi.destroyCameraHandle(h);
        check(!JniApi.isOpen(h), "a destroyed handle");
    }

    /** Prints what the identity and GigE getters answer on an open camera, one "getter=value" a line. */
    static void identity() {
        long h = openFirst();
        Object[][] answers = {
            {"getName", JniApi.getName(h)},
            {"getVendorName", JniApi.getVendorName(h)},
            {"getModelName", JniApi.getModelName(h)},
            {"getSerialNumber", JniApi.getSerialNumber(h)},
            {"getGigECameraGateway", JniApi.getGigECameraGateway(h)},
            {"getGigECameraProtocolVersion", JniApi.getGigECameraProtocolVersion(h)},
            {"getGigECameraIPConfiguration", JniApi.getGigECameraIPConfiguration(h)},
            {"getGigECameraIpConfigOptions", JniApi.getGigECameraIpConfigOptions(h)},
            {"getGigECameraIpConfigCurrent", JniApi.getGigECameraIpConfigCurrent(h)},
            {"getGigEInterfaceDescription", JniApi.getGigEInterfaceDescription(h)},
            {"getGigEInterfaceSubnetMask", JniApi.getGigEInterfaceSubnetMask(h)},
            {"getGigEInterfaceGateway", JniApi.getGigEInterfaceGateway(h)},
            {"getGigEInterfaceMacAddress", JniApi.getGigEInterfaceMacAddress(h)},
        };
        for (Object[] answer : answers) {
            System.out.println(answer[0] + "=" + answer[1]);
        }
        check(JniApi.close(h), "close");
        JniApi.destroyCameraHandle(h);
    }

    static void failures() {
        long h = openFirst();
        // Null arguments fail without an exception.
        equal(null, JniApi.enumDevices(null), "a null interface type");
        equal(null, JniApi.enumDevicesEx(EDiscoveryMode.unicast, null), "a null mode record");
        equal(null, JniApi.enumDevicesEx(EDiscoveryMode.unicast, new DiscoveryModeInfo(null, 0, null)), "no address");
        equal(null, JniApi.enumDevicesEx(EDiscoveryMode.unicast, new DiscoveryModeInfo("192.168.10.200.1", 0, null)),
              "a 16-byte address");
        equal(null,
              JniApi.enumDevicesEx(EDiscoveryMode.extendBroadcast, new DiscoveryModeInfo(null, 0, "123456789012")),
              "a 12-byte vendor type");
        equal(null, JniApi.enumDevicesEx(EDiscoveryMode.extendUnicast, new DiscoveryModeInfo(null, 0, null)), "mode 3");
        equal(0L, JniApi.createCameraHandleByCameraKey(null), "a null key");
        equal(0L, JniApi.createCameraHandleByIPAddress(null), "a null address");
        check(!JniApi.startGrabbing(h, null), "a null strategy");
        check(!JniApi.getFrame(h, null, 10), "a null FrameData");
        check(!JniApi.intParamGetValue(h, "Width", null), "a null EQxInt");
        check(!JniApi.intParamGetValue(h, null, new EQxInt()), "a null feature name");
        check(!JniApi.paramIsAvailable(h, null, "Width"), "a null node type");
        check(!JniApi.stringParamGetValue(h, "DeviceUserID", null), "a null StringBuffer");
        check(!JniApi.stringParamSetValue(h, "DeviceUserID", null), "a null value");
        check(!JniApi.forceGigECameraIpAddress(h, null, null, null), "null addresses");
        check(!JniApi.loadDeviceCfg(h, null, null), "a null file name");
        check(!JniApi.setImageOutFormat(h, null), "a null output format");
        equal(0, JniInternalApi.readMemory(h, 0xE8, null, 4), "a null array");
        equal(0, JniInternalApi.readReg(h, 0x51000000L, null, 4), "a null Long");

        // Lengths outside the array
        byte[] small = new byte[4];
        equal(0, JniInternalApi.writeMemory(h, 0xE8, small, 5), "a length beyond the array");
        equal(0, JniInternalApi.readMemory(h, 0xE8, small, 5), "a read beyond the array");
        equal(0, JniInternalApi.writeMemory(h, 0xE8, small, -1), "a negative length");
        equal(0, JniInternalApi.readMemory(h, 0xE8, small, 0), "a length of 0");
        equal(0, JniInternalApi.readReg(h, 0x51000000L, new Long(0), 9), "a register of 9 bytes");
        equal(0, JniInternalApi.readMemory(h, -16L, new byte[32], 32), "a range past the end of the address space");
        equal(0, JniInternalApi.writeReg(h, -4L, 0, 8), "a register past the end of the address space");

        // A cached box must not change for the whole VM.
        Long cached = 0L;
        equal(0, JniInternalApi.readReg(h, 0x51000000L, cached, 4), "a cached Long");
        equal(0L, Long.valueOf(0).longValue(), "the VM's 0 is still 0");

        // Dead and foreign handles
        for (long dead : new long[] {0, 12345, h + 8}) {
            check(!JniApi.isOpen(dead), "isOpen of " + dead);
            equal(null, JniApi.getName(dead), "getName of " + dead);
            check(!JniApi.isGrabbing(dead), "isGrabbing of " + dead);
            check(!JniApi.subscribeConnectArg(dead, null), "subscribe on " + dead);
            equal(0, JniInternalApi.readReg(dead, 0, new Long(0), 4), "readReg on " + dead);
            JniApi.destroyCameraHandle(dead);
        }
        check(JniApi.isOpen(h), "the real handle is untouched");
        JniApi.destroyCameraHandle(h);
        check(!JniApi.isOpen(h) && JniApi.getStatisticsInfo(h) == null, "destroyed");
    }

    /** Grabs raw frames into files named by their block ids, for the test to compare with the pattern. */
    static void frames() throws Exception {
        long h = openFirst();
        check(JniApi.setImageOutFormat(h, EImageOutFormat.imageOutFormatRaw), "raw output");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        check(!JniApi.setImageOutFormat(h, EImageOutFormat.imageOutFormatBGR24), "no format change while grabbing");
        FrameData frame = new FrameData();
        for (int n = 0; n < 5; ++n) {
            check(JniApi.getFrame(h, frame, 5000), "getFrame");
            check(frame.valid, "a valid frame");
            equal(frame.imageWidth * frame.imageHeight, frame.imageSize, "a Mono8 frame's size");
            equal(frame.imageSize, frame.image.length, "the array's length");
            equal(EPixelType.pixelTypeMono8, frame.imagePixelFormat, "pixel format");
            check(frame.payLoadTypesList != null && !frame.payLoadTypesList.isEmpty(), "payload types");
            Files.write(folder.resolve("frame-" + frame.blockID + ".raw"), frame.image);
        }
        StreamStatisticsInfo statistics = JniApi.getStatisticsInfo(h);
        check(statistics != null && statistics.gigeStatisticsInfo != null, "GigE statistics");
        equal(ECameraType.typeGige, statistics.cameraType, "statistics of GigE");
        check(statistics.u3vStatisticsInfo == null && statistics.pcieStatisticsInfo == null, "only GigE's");
        check(statistics.gigeStatisticsInfo.imageReceived >= 5, "frames counted");
        check(JniApi.resetStatisticsInfo(h), "reset statistics");
        check(JniApi.stopGrabbing(h), "stop");
        check(!JniApi.getFrame(h, frame, 100), "no frame after stop");
        check(!JniApi.setUsbUrbTransfer(h, 4, 8), "urb count out of range");
        JniApi.destroyCameraHandle(h);
    }

    /** A frame with chunks lists each chunk with its id and the lines of its features. */
    static void chunks() {
        long h = openFirst();
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        FrameData frame = new FrameData();
        check(JniApi.getFrame(h, frame, 5000) && frame.valid, "a frame with chunks");
        System.out.println("payload " + frame.payLoadTypesList + " chunks " + frame.chunkCount);
        check(frame.chunkCount > 0, "chunks");
        equal(frame.chunkCount, frame.chunkDataList.size(), "a FrameChunkData for each chunk");
        for (FrameChunkData chunk : frame.chunkDataList) {
            System.out.println("chunk " + Integer.toHexString(chunk.chunkID) + " " + chunk.chunkNameList);
            check(!chunk.chunkNameList.isEmpty(), "lines of chunk " + chunk.chunkID);
            for (String line : chunk.chunkNameList) {
                check(line.contains(" Value:"), "a line of a chunk: " + line);
            }
        }
        check(frame.payLoadTypesList.contains(EPayloadType.payloadChunkData), "chunk data");
        JniApi.destroyCameraHandle(h);
    }

    /** Converts one frame to each output format, into files that the test compares with the scene. */
    static void convert() throws Exception {
        long h = openFirst();
        EImageOutFormat[] formats = {EImageOutFormat.imageOutFormatBGR24, EImageOutFormat.imageOutFormatRGB24,
            EImageOutFormat.imageOutFormatMono8, EImageOutFormat.imageOutFormatBGRA32};
        check(JniApi.setImageBayerDemosaic(h, EBayerDemosaic.demosaicBilinear), "demosaic");
        for (EImageOutFormat format : formats) {
            check(JniApi.setImageOutFormat(h, format), "set " + format);
            check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
            FrameData frame = new FrameData();
            check(JniApi.getFrame(h, frame, 5000) && frame.valid, "a frame in " + format);
            equal(frame.imageSize, frame.image.length, "the array's length");
            Files.write(folder.resolve(format.name() + ".bin"), frame.image);
            System.out.println(format + " " + frame.imageWidth + "x" + frame.imageHeight + " " + frame.imageSize);
            check(JniApi.stopGrabbing(h), "stop");
        }
        JniApi.destroyCameraHandle(h);
    }

    /** Records the calls of every method, and throws on the first frame. */
    static final class Recorder implements EventCallBack {
        final AtomicInteger[] calls = new AtomicInteger[10];
        final CountDownLatch framesAfterThrow = new CountDownLatch(3);
        final List<String> paramNames = new ArrayList<>();
        volatile ICamera lastCamera;
        volatile FrameData lastFrame;
        volatile SStreamArg lastStream;
        volatile SMsgChannelArg lastMessage;
        volatile EConnectStatus lastStatus;
        volatile boolean slow;
        volatile boolean exits;
        volatile int pauseMs;
        volatile long stopsGrabbingOf;
        final CountDownLatch stoppedInCallback = new CountDownLatch(1);

        Recorder() {
            for (int n = 0; n < calls.length; ++n) {
                calls[n] = new AtomicInteger();
            }
        }

        int count(int method) {
            return calls[method].get();
        }

        public void frameArgProc(FrameData frame) {
            lastFrame = frame;
            if (calls[0].getAndIncrement() == 0) {
                throw new IllegalStateException("thrown on purpose by the first frame callback");
            }
            framesAfterThrow.countDown();
            if (exits) {
                System.out.println("PASSED");
                System.exit(0);
            }
            // A native first, and stopGrabbing once the stream's thread has handed over the next frame.
            if (stopsGrabbingOf != 0 && JniApi.isGrabbing(stopsGrabbingOf)) {
                pause(50);
                if (JniApi.stopGrabbing(stopsGrabbingOf)) {
                    stoppedInCallback.countDown();
                }
            }
            if (slow || pauseMs > 0) {
                pause(slow ? 2000 : pauseMs);
            }
        }

        static void pause(int ms) {
            try {
                Thread.sleep(ms);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }

        public void frameArgProcEx(FrameData frame, ICamera camera) {
            lastCamera = camera;
            lastFrame = frame;
            calls[1].incrementAndGet();
        }

        public void connectArgProc(EConnectStatus status) {
            lastStatus = status;
            calls[2].incrementAndGet();
        }

        public void connectArgProcEx(EConnectStatus status, ICamera camera) {
            lastStatus = status;
            lastCamera = camera;
            calls[3].incrementAndGet();
        }

        public void streamArgProc(SStreamArg arg) {
            lastStream = arg;
            calls[4].incrementAndGet();
        }

        public void streamArgProcEx(SStreamArg arg, ICamera camera) {
            lastStream = arg;
            lastCamera = camera;
            calls[5].incrementAndGet();
        }

        public void paramUpdataProc(SParamUpdataArg arg) {
            synchronized (paramNames) {
                paramNames.addAll(arg.paramNamesList);
            }
            calls[6].incrementAndGet();
        }

        public void paramUpdataProcEx(SParamUpdataArg arg, ICamera camera) {
            lastCamera = camera;
            calls[7].incrementAndGet();
        }

        public void msgChannelProc(SMsgChannelArg arg) {
            lastMessage = arg;
            calls[8].incrementAndGet();
        }

        public void msgChannelProcEx(SMsgChannelArg arg, ICamera camera) {
            lastMessage = arg;
            lastCamera = camera;
            calls[9].incrementAndGet();
        }
    }

    static boolean waitFor(java.util.function.BooleanSupplier condition) throws InterruptedException {
        for (int n = 0; n < 200 && !condition.getAsBoolean(); ++n) {
            Thread.sleep(50);
        }
        return condition.getAsBoolean();
    }

    static void callbacks() throws Exception {
        long h = openFirst();
        ICamera camera = new CameraImpl(h);
        Recorder plain = new Recorder();
        Recorder ex = new Recorder();

        // Frames, plain: the first call throws, the next ones still come.
        check(JniApi.attachGrabbing(h, plain), "attachGrabbing");
        check(JniApi.subscribeStreamArg(h, plain), "subscribeStreamArg");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        check(plain.framesAfterThrow.await(10, TimeUnit.SECONDS), "frames after one that threw");
        check(plain.lastFrame.valid && plain.lastFrame.image.length == plain.lastFrame.imageSize, "a frame's image");
        check(waitFor(() -> plain.count(4) > 0), "stream events");
        equal(String.valueOf(Long.parseUnsignedLong(plain.lastStream.blockID)), plain.lastStream.blockID, "a block id");
        check(!JniApi.detachGrabbing(h, ex), "detach with another callback");
        check(JniApi.stopGrabbing(h), "stop");
        check(JniApi.unsubscribeStreamArg(h, plain), "unsubscribeStreamArg");
        JniApi.detachGrabbing(h, plain);

        // Frames and stream events, Ex
        check(JniApi.attachGrabbingEx(h, ex, camera), "attachGrabbingEx");
        check(JniApi.subscribeStreamArgEx(h, ex, camera), "subscribeStreamArgEx");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start again");
        check(waitFor(() -> ex.count(1) >= 3 && ex.count(5) >= 1), "Ex frames and stream events");
        check(ex.lastCamera == camera, "the camera object comes with an Ex call");
        check(JniApi.stopGrabbing(h), "stop again");
        check(!JniApi.detachGrabbing(h, ex), "a plain detach of an Ex attach");
        check(JniApi.attachGrabbingEx(h, ex, camera), "attach again");
        check(JniApi.detachGrabbingEx(h, ex, camera), "detachGrabbingEx");
        check(JniApi.unsubscribeStreamArgEx(h, ex, camera), "unsubscribeStreamArgEx");

        // Parameter updates, plain and Ex
        check(JniApi.subscribeParamUpdate(h, plain), "subscribeParamUpdate");
        check(JniApi.intParamSetValue(h, "Width", 160), "a change");
        // Updates of other features, begun before the subscription (the grab's end unlocks some), may come first.
        check(waitFor(() -> {
            synchronized (plain.paramNames) {
                return plain.paramNames.contains("Width");
            }
        }), "the changed feature's name");
        check(JniApi.unsubscribeParamUpdate(h, plain), "unsubscribeParamUpdate");
        check(JniApi.subscribeParamUpdateEx(h, ex, camera), "subscribeParamUpdateEx");
        check(JniApi.intParamSetValue(h, "Width", 200), "another change");
        check(waitFor(() -> ex.count(7) > 0), "an Ex parameter update");
        check(!JniApi.unsubscribeParamUpdate(h, ex), "a plain unsubscribe of an Ex subscription");

        // Message channel, plain and Ex
        check(JniApi.enumParamSetValueSymbol(h, "EventSelector", "Test"), "EventSelector");
        check(JniApi.enumParamSetValueSymbol(h, "EventNotification", "On"), "EventNotification");
        check(JniApi.subscribeMsgChannel(h, plain), "subscribeMsgChannel");
        check(JniApi.cmdParamCmdExecute(h, "TestEventGenerate"), "an event");
        check(waitFor(() -> plain.count(8) > 0), "a message-channel event");
        check(plain.lastMessage != null && plain.lastMessage.eventID != null, "the event's id");
        check(JniApi.unsubscribeMsgChannel(h, plain), "unsubscribeMsgChannel");
        check(JniApi.subscribeMsgChannelEx(h, ex, camera), "subscribeMsgChannelEx");
        check(JniApi.cmdParamCmdExecute(h, "TestEventGenerate"), "another event");
        check(waitFor(() -> ex.count(9) > 0), "an Ex message-channel event");
        check(JniApi.unsubscribeMsgChannelEx(h, ex, camera), "unsubscribeMsgChannelEx");

        // Connection, both forms, and their unsubscription: the events themselves come in "connection".
        check(JniApi.subscribeConnectArg(h, plain), "subscribeConnectArg");
        check(!JniApi.unsubscribeConnectArg(h, ex), "unsubscribe with another callback");
        check(JniApi.subscribeConnectArgEx(h, ex, camera), "subscribeConnectArgEx replaces the pair");
        check(JniApi.unsubscribeConnectArgEx(h, ex, camera), "unsubscribeConnectArgEx");
        JniApi.destroyCameraHandle(h);
    }

    /** Waits, subscribed in the plain or the Ex form, for the test to silence the camera. */
    static void connection(boolean ex) throws Exception {
        long h = openFirst();
        ICamera camera = new CameraImpl(h);
        Recorder recorder = new Recorder();
        check(ex ? JniApi.subscribeConnectArgEx(h, recorder, camera) : JniApi.subscribeConnectArg(h, recorder),
              "subscribe");
        Files.writeString(folder.resolve("subscribed"), "");
        int method = ex ? 3 : 2;
        check(waitFor(() -> recorder.count(method) > 0), "a connection event");
        check(recorder.count(5 - method) == 0, "no call of the other form");
        equal(EConnectStatus.lost, recorder.lastStatus, "the camera is lost");
        check(!ex || recorder.lastCamera == camera, "with the camera object");
        JniApi.destroyCameraHandle(h);
    }

    // The main C interface of the same library, from the natives whose path the scenario is given.
    static native long iqxCreate(String key);
    static native int iqxOpen(long handle);
    static native int iqxClose(long handle);
    static native boolean iqxIsOpen(long handle);
    static native boolean iqxGrabs(long handle);
    static native void iqxDestroy(long handle);
    /** Another front end of the camera of the key: "Main", "Classes" or "Tables"; whether it has the camera. */
    static native boolean otherOf(String kind, String key);
    /** Its "open", "close" (0 or its failure) or "isOpen" (1 or 0). */
    static native int otherDoes(String action);
    static native void otherGoes();

    static final int IQX_OK = 0;
    static final int IQX_ERR_OBJECT_MISSING = -106;
    static final int IQX_ERR_ALREADY_CONNECTED = -120;

    static boolean javaGrabs(long h) {
        if (!JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential)) {
            return false;
        }
        boolean came = JniApi.getFrame(h, new FrameData(), 3000);
        JniApi.stopGrabbing(h);
        return came;
    }

    /**
     * A Java open and an open through the main C interface at the same moment: the Java open answers true either way,
     * the C open 0 where it made the connection and IQX_ERR_ALREADY_CONNECTED where it found it. The close of the
     * one that found the camera open leaves it open and grabbing for the other.
     */
    static void openedAtOnce(String natives) throws Exception {
        System.load(natives);
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() >= 1, "a camera is found");
        long h = JniApi.createCameraHandleByIndex(0);
        String key = JniApi.getKey(h);
        final int rounds = 10;
        int madeByC = 0;
        int cutByTheOther = 0;
        for (int round = 0; round < rounds; ++round) {
            long c = iqxCreate(key);
            check(c != 0, "a C handle of " + key);
            CyclicBarrier start = new CyclicBarrier(2);
            int[] answer = new int[1];
            Thread beside = new Thread(() -> {
                try {
                    start.await();
                } catch (Exception e) {
                    fail("the start: " + e);
                }
                answer[0] = iqxOpen(c);
            });
            beside.start();
            start.await();
            check(JniApi.open(h), "the Java open, round " + round);
            beside.join();
            boolean byC = answer[0] == IQX_OK;
            check(byC || answer[0] == IQX_ERR_ALREADY_CONNECTED, "the C open answers " + answer[0]);
            if (byC) {
                ++madeByC;
                check(JniApi.close(h), "the Java close of a camera found open");
                cutByTheOther += iqxIsOpen(c) ? 0 : 1;
                check(iqxIsOpen(c), "the C handle's camera stays open, round " + round);
                check(iqxGrabs(c), "and grabs, round " + round);
                equal(IQX_OK, iqxClose(c), "the C close");
            } else {
                equal(IQX_ERR_OBJECT_MISSING, iqxClose(c), "the C close of a camera found open");
                cutByTheOther += JniApi.isOpen(h) ? 0 : 1;
                check(JniApi.isOpen(h), "the Java handle's camera stays open, round " + round);
                check(javaGrabs(h), "and grabs, round " + round);
                check(JniApi.close(h), "the Java close");
            }
            check(!JniApi.isOpen(h), "closed at the end of round " + round);
            iqxDestroy(c);
        }
        System.out.println("Of " + rounds + " rounds, the C open made the connection in " + madeByC + ", and in "
                           + cutByTheOther + " the close of the one that found it open closed the other's camera.");
        JniApi.destroyCameraHandle(h);
    }

    /**
     * The handle is destroyed while its open, on another thread, connects the camera: whatever the open answers, the
     * camera is closed after both, for a C handle to open.
     */
    static void destroyedWhileOpening(String natives) throws Exception {
        System.load(natives);
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() >= 1, "a camera is found");
        for (int round = 0; round < 5; ++round) {
            long h = JniApi.createCameraHandleByIndex(0);
            long c = iqxCreate(JniApi.getKey(h));
            CyclicBarrier start = new CyclicBarrier(2);
            Thread beside = new Thread(() -> {
                try {
                    start.await();
                } catch (Exception e) {
                    fail("the start: " + e);
                }
                JniApi.open(h);
            });
            beside.start();
            start.await();
            Thread.sleep(round);
            JniApi.destroyCameraHandle(h);
            beside.join();
            equal(IQX_OK, iqxOpen(c), "the C open after the destroy, round " + round);
            equal(IQX_OK, iqxClose(c), "the C close, round " + round);
            iqxDestroy(c);
        }
    }

    /**
     * A Java close that has no connection of its own to give up leaves the camera that the main C interface opened:
     * the close of a handle never opened, a second close after one that found the camera open, and a close after the
     * handle's own close. Each answers true, as the camera stays open.
     */
    static void closesOnlyItsOwn(String natives) throws Exception {
        System.load(natives);
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() >= 1, "a camera is found");
        long h = JniApi.createCameraHandleByIndex(0);
        long c = iqxCreate(JniApi.getKey(h));
        check(c != 0, "a C handle");

        equal(IQX_OK, iqxOpen(c), "the C open");
        check(JniApi.close(h), "the close of a Java handle never opened");
        check(iqxIsOpen(c), "leaves the C handle's camera open");
        check(JniApi.open(h), "the Java open of a camera found open");
        check(JniApi.close(h) && JniApi.close(h), "its close, twice");
        check(iqxIsOpen(c), "leaves the C handle's camera open");
        check(iqxGrabs(c), "and grabbing");
        equal(IQX_OK, iqxClose(c), "the C close");

        check(JniApi.open(h), "the Java open");
        check(JniApi.close(h), "the Java close");
        check(!JniApi.isOpen(h), "closes the camera");
        equal(IQX_OK, iqxOpen(c), "the C open after it");
        check(JniApi.close(h), "a Java close after the handle's own");
        check(iqxIsOpen(c), "leaves the C handle's camera open");
        check(iqxGrabs(c), "and grabbing");
        equal(IQX_OK, iqxClose(c), "the C close");
        check(!JniApi.close(h), "a Java close of a closed camera, which nothing holds, answers false");
        iqxDestroy(c);
        JniApi.destroyCameraHandle(h);
    }

    /**
     * The Java handle holds the camera beside another front end, which closes it under the handle and connects it
     * again, or connects it first. Each step is "holder.open=0" or "other.isOpen=1": who does what, and the answer
     * that it must give, 0 for true and -1 for false from the Java handle.
     */
    static void heldConnection(String natives, String other, List<String> steps) {
        System.load(natives);
        ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.typeAll);
        check(devices != null && devices.size() >= 1, "a camera is found");
        long[] h = {JniApi.createCameraHandleByIndex(0)};
        check(otherOf(other, JniApi.getKey(h[0])), "the other front end has the camera");
        StringBuilder answers = new StringBuilder();
        for (String step : steps) {
            String[] named = step.split("=");
            String[] doing = named[0].split("\\.");
            int answer = doing[0].equals("holder") ? holderDoes(h, doing[1]) : otherDoes(doing[1]);
            answers.append(' ').append(named[0]).append('=').append(answer);
            equal(Integer.parseInt(named[1]), answer, named[0] + ", the answers so far:" + answers);
        }
        System.out.println("answers:" + answers);
        otherGoes();
        JniApi.destroyCameraHandle(h[0]);
    }

    /** A destroy ends the handle, and the holder goes on with a new handle of the camera: 0 when there is one. */
    static int holderDoes(long[] h, String action) {
        switch (action) {
            case "open": return JniApi.open(h[0]) ? 0 : -1;
            case "close": return JniApi.close(h[0]) ? 0 : -1;
            case "destroy":
                JniApi.destroyCameraHandle(h[0]);
                h[0] = JniApi.createCameraHandleByIndex(0);
                return h[0] != 0 ? 0 : -1;
            default: return JniApi.isOpen(h[0]) ? 1 : 0;
        }
    }

    /** A long stream into a callback: the heap and the thread count stay flat, and the callback goes after destroy. */
    static void longStream(int seconds) throws Exception {
        long h = openFirst();
        Recorder recorder = new Recorder();
        java.lang.ref.WeakReference<Recorder> weak = new java.lang.ref.WeakReference<>(recorder);
        check(JniApi.attachGrabbing(h, recorder), "attach");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        check(recorder.framesAfterThrow.await(10, TimeUnit.SECONDS), "frames");
        Runtime runtime = Runtime.getRuntime();
        long[] heap = new long[seconds];
        int[] threads = new int[seconds];
        for (int s = 0; s < seconds; ++s) {
            Thread.sleep(1000);
            System.gc();
            heap[s] = runtime.totalMemory() - runtime.freeMemory();
            threads[s] = ManagementFactory.getThreadMXBean().getThreadCount();
            System.out.println("second " + s + " frames " + recorder.count(0) + " heap " + heap[s] + " threads "
                               + threads[s]);
        }
        int last = seconds - 1;
        check(heap[last] < heap[1] + 8L * 1024 * 1024, "the heap stays flat");
        equal(threads[1], threads[last], "the thread count stays flat");
        check(recorder.count(0) > 10L * seconds, "frames keep coming");
        JniApi.destroyCameraHandle(h);
        recorder = null;
        check(waitFor(() -> {
            System.gc();
            return weak.get() == null;
        }), "the callback object is collected after destroy");
    }

    /**
     * A handler slower than the camera holds the stream back, as each frame waits for the call before it; so once
     * stopGrabbing has returned, no frame reaches it any more.
     */
    static void stopWhileBehind() throws Exception {
        long h = openFirst();
        Recorder recorder = new Recorder();
        recorder.pauseMs = 20;
        check(JniApi.attachGrabbing(h, recorder), "attach");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        check(recorder.framesAfterThrow.await(10, TimeUnit.SECONDS), "frames");
        Thread.sleep(500);
        check(JniApi.stopGrabbing(h), "stop");
        int atStop = recorder.count(0);
        Thread.sleep(500);
        equal(atStop, recorder.count(0), "frames after stopGrabbing returned");

        // The stream's thread waits for the callback, and the callback's stopGrabbing for that thread's delivery.
        check(JniApi.detachGrabbing(h, recorder), "detach");
        Recorder stopper = new Recorder();
        stopper.stopsGrabbingOf = h;
        check(JniApi.attachGrabbing(h, stopper), "attach the stopper");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start again");
        check(stopper.stoppedInCallback.await(10, TimeUnit.SECONDS), "stopGrabbing from inside the callback");
        check(!JniApi.isGrabbing(h), "stopped from inside the callback");
        JniApi.destroyCameraHandle(h);
    }

    /** Ends while frames stream into a callback: by destroying, by a second open, or by System.exit. */
    static void teardown(String how) throws Exception {
        long h = openFirst();
        Recorder recorder = new Recorder();
        check(JniApi.attachGrabbing(h, recorder), "attach");
        check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
        check(recorder.framesAfterThrow.await(10, TimeUnit.SECONDS), "frames");
        switch (how) {
            case "destroy":
                JniApi.destroyCameraHandle(h);
                int after = recorder.count(0);
                Thread.sleep(300);
                check(recorder.count(0) <= after + 1, "no frames after destroy");
                break;
            case "reopen":
                check(JniApi.open(h), "a second open");
                check(JniApi.isOpen(h), "open after the second open");
                check(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start on the new stream");
                FrameData frame = new FrameData();
                check(JniApi.getFrame(h, frame, 5000), "a frame of the new stream");
                JniApi.destroyCameraHandle(h);
                break;
            case "exit":
                System.out.println("PASSED");
                System.exit(0);
                break;
            case "exitFromCallback":
                recorder.exits = true;
                Thread.sleep(10000);
                fail("no exit from the callback");
                break;
            case "exitInCallback":
                recorder.slow = true;
                Thread.sleep(300); // a callback is asleep in Java now
                System.out.println("PASSED");
                System.exit(0);
                break;
            default:
                fail("no way " + how);
        }
    }
}

import com.company.qxsdk.api.DeviceInfo;
import com.company.qxsdk.api.EventCallBack;
import com.company.qxsdk.api.FrameData;
import com.company.qxsdk.api.ICamera;
import com.company.qxsdk.api.SMsgChannelArg;
import com.company.qxsdk.api.SParamUpdataArg;
import com.company.qxsdk.api.SStreamArg;
import com.company.qxsdk.enumeration.EConnectStatus;
import com.company.qxsdk.enumeration.EGrabStrategy;
import com.company.qxsdk.enumeration.EImageOutFormat;
import com.company.qxsdk.enumeration.EInterfaceType;
import com.company.qxsdk.enumeration.EQxBoolean;
import com.company.qxsdk.enumeration.EQxDouble;
import com.company.qxsdk.enumeration.EQxInt;
import com.company.qxsdk.impl.JniApi;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;

/**
 * Does one step at a time through the Java binding, as the lines on its input say, and answers each with one line:
 * "OK", perhaps followed by what was asked, or "FAIL" and why. Frames go into files of the folder named by the first
 * argument, for the test to compare, and their answer is "block width height format status size file". The second
 * argument names the natives that work the simulated devices which only this process sees: "control" and its words.
 */
public final class MatrixCheck {
    private static Path folder;
    private static String interfaceName;
    private static String key;
    private static long handle;

    public static void main(String[] args) throws Exception {
        folder = Path.of(args[0]);
        // The natives bring the simulated libusb, which the library then takes for the system's.
        System.load(args[1]);
        System.loadLibrary("QXSDK");
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
        for (String line; (line = in.readLine()) != null && !line.equals("quit");) {
            String answer;
            try {
                answer = line.startsWith("control ") ? ok(control(line.substring(8).split(" ")), line)
                                                     : step(line.split(" ", 4));
            } catch (Exception e) {
                answer = "FAIL " + e;
            }
            System.out.println(answer);
            System.out.flush();
        }
        if (handle != 0) {
            JniApi.destroyCameraHandle(handle);
        }
    }

    /** Does one control of the simulators, by its name and arguments, in this process; whether it was done. */
    private static native boolean control(String[] words);

    /** Counts what the callbacks receive, and keeps the first frames. */
    static final class Recorder implements EventCallBack {
        final List<String> frames = new ArrayList<>();
        final AtomicInteger messages = new AtomicInteger();
        final AtomicInteger offlines = new AtomicInteger();
        volatile int wanted;

        public void frameArgProc(FrameData frame) {
            synchronized (frames) {
                if (frames.size() < wanted) {
                    frames.add(store(frame, "callback-" + frames.size()));
                }
            }
        }
        public void frameArgProcEx(FrameData frame, ICamera camera) {}
        public void connectArgProc(EConnectStatus status) {
            if (status == EConnectStatus.lost) {
                offlines.incrementAndGet();
            }
        }
        public void connectArgProcEx(EConnectStatus status, ICamera camera) {}
        public void streamArgProc(SStreamArg arg) {}
        public void streamArgProcEx(SStreamArg arg, ICamera camera) {}
        public void paramUpdataProc(SParamUpdataArg arg) {}
        public void paramUpdataProcEx(SParamUpdataArg arg, ICamera camera) {}
        public void msgChannelProc(SMsgChannelArg arg) {
            messages.incrementAndGet();
        }
        public void msgChannelProcEx(SMsgChannelArg arg, ICamera camera) {}
    }

    private static final Recorder recorder = new Recorder();

    static String ok(boolean done, String what) {
        return done ? "OK" : "FAIL " + what;
    }

    static boolean waitFor(BooleanSupplier condition) throws InterruptedException {
        for (int step = 0; step < 400; ++step) {
            if (condition.getAsBoolean()) {
                return true;
            }
            Thread.sleep(50);
        }
        return false;
    }

    /** The frame's bytes in a file, and the line that describes it; a frame that is not valid has no file. */
    static String store(FrameData frame, String name) {
        if (!frame.valid || frame.image == null) {
            return "0 0 0 0 1 0 none";
        }
        Path file = folder.resolve(name + ".raw");
        try {
            Files.write(file, frame.image);
        } catch (java.io.IOException e) {
            return "0 0 0 0 1 0 none";
        }
        return frame.blockID + " " + frame.imageWidth + " " + frame.imageHeight + " "
            + frame.imagePixelFormat.getValue() + " " + frame.frameStatus + " " + frame.image.length + " " + file;
    }

    static boolean open() throws InterruptedException {
        boolean listed = waitFor(() -> {
            ArrayList<DeviceInfo> devices = JniApi.enumDevices(EInterfaceType.valueOf(interfaceName));
            return devices != null && devices.stream().anyMatch(device -> device.key.equals(key));
        });
        if (!listed) {
            return false;
        }
        if (handle == 0) {
            handle = JniApi.createCameraHandleByCameraKey(key);
        }
        return handle != 0 && JniApi.open(handle) && JniApi.setImageOutFormat(handle, EImageOutFormat.imageOutFormatRaw);
    }

    static String step(String[] words) throws Exception {
        long h = handle;
        switch (words[0]) {
            case "open":
                interfaceName = words[1];
                key = words[2];
                return ok(open(), "open");
            case "set":
                return ok(set(words[1], words[2], words.length > 3 ? words[3] : ""), "set " + words[2]);
            case "get":
                return get(words[1], words[2]);
            case "execute":
                return ok(JniApi.cmdParamCmdExecute(h, words[1]), "execute");
            case "start":
                return ok(JniApi.startGrabbing(h, EGrabStrategy.grabStrategySequential), "start");
            case "stop":
                return ok(JniApi.stopGrabbing(h), "stop");
            case "fetch": {
                FrameData frame = new FrameData();
                return JniApi.getFrame(h, frame, 20000) ? "OK " + store(frame, "call") : "FAIL no frame";
            }
            case "attach":
                synchronized (recorder.frames) {
                    recorder.frames.clear();
                    recorder.wanted = Integer.parseInt(words[1]);
                }
                return ok(JniApi.attachGrabbing(h, recorder), "attach");
            case "callbacks": {
                boolean enough = waitFor(() -> {
                    synchronized (recorder.frames) {
                        return recorder.frames.size() >= recorder.wanted;
                    }
                });
                synchronized (recorder.frames) {
                    return enough ? "OK " + String.join(";", recorder.frames) : "FAIL " + recorder.frames.size();
                }
            }
            case "detach":
                return ok(JniApi.detachGrabbing(h, recorder), "detach");
            case "messages":
                return ok(JniApi.subscribeMsgChannel(h, recorder), "subscribeMsgChannel");
            case "waitMessage":
                return ok(waitFor(() -> recorder.messages.get() > 0), "no event");
            case "connection":
                return ok(JniApi.subscribeConnectArg(h, recorder), "subscribeConnectArg");
            case "waitOffline":
                return ok(waitFor(() -> recorder.offlines.get() > 0), "no loss reported");
            case "reopen":
                JniApi.close(h);
                return ok(waitFor(() -> JniApi.open(h)), "open again");
            case "close":
                return ok(JniApi.close(h) && !JniApi.isOpen(h), "close");
            default:
                return "FAIL no step " + words[0];
        }
    }

    static boolean set(String type, String name, String value) {
        long h = handle;
        switch (type) {
            case "integer": return JniApi.intParamSetValue(h, name, Long.parseLong(value));
            case "floating": return JniApi.doubleParamSetValue(h, name, Double.parseDouble(value));
            case "boolean": return JniApi.booleanParamSetValue(h, name, value.equals("1"));
            case "enumeration": return JniApi.enumParamSetValueSymbol(h, name, value);
            case "string": return JniApi.stringParamSetValue(h, name, value);
            default: return false;
        }
    }

    static String get(String type, String name) {
        long h = handle;
        StringBuffer text = new StringBuffer();
        switch (type) {
            case "integer": {
                EQxInt value = new EQxInt();
                return JniApi.intParamGetValue(h, name, value) ? "OK " + value.value : "FAIL get";
            }
            case "floating": {
                EQxDouble value = new EQxDouble();
                return JniApi.doubleParamGetValue(h, name, value) ? "OK " + value.value : "FAIL get";
            }
            case "boolean": {
                EQxBoolean value = new EQxBoolean();
                return JniApi.booleanParamGetValue(h, name, value) ? "OK " + (value.value ? 1 : 0) : "FAIL get";
            }
            case "enumeration":
                return JniApi.enumParamGetValueSymbol(h, name, text) ? "OK " + text : "FAIL get";
            case "string":
                return JniApi.stringParamGetValue(h, name, text) ? "OK " + text : "FAIL get";
            default:
                return "FAIL no type " + type;
        }
    }
}

"""Goes the flat road of the frame-grabber interface as a program without a C header would: every record layout and
code below is written out here, not taken from the library's header.

Usage: FrameGrabberFlat.py LIBRARY FOLDER. Lists the CoaXPress cards and their cameras, opens the first card and the
camera behind it, joins the camera's pixel formats, grabs a frame, saves it as FOLDER/<block id>.bmp, converts it to
BGR8, releases it and closes both. Prints the block id; ends with 0 when all is well, or says what was not.
"""

import ctypes as C
import sys

OK, ERR_HANDLE, ERR_PARAM = 0, -102, -103
INTERFACE_CXP, BY_KEY = 8, 1
MONO8, BGR8 = 0x01080001, 0x02180015
TEXT = C.c_char * 256


class InterfaceInfo(C.Structure):
    """IQX_FG_VI_InterfaceInfo: 1812 bytes."""

    _fields_ = [("interfaceType", C.c_uint32)] + [(name, TEXT) for name in (
        "interfaceKey", "interfaceName", "serialNumber", "vendorName", "modelName", "manufactureInfo",
        "deviceVersion")] + [(name, C.c_uint32) for name in ("boardMode", "portNumber", "boardModeAgain",
                                                              "portNumberAgain")]


class DeviceInfo(C.Structure):
    """IQX_FG_VI_DeviceInfo: 3608 bytes."""

    _fields_ = [("deviceType", C.c_uint32)] + [(name, TEXT) for name in (
        "deviceKey", "deviceName", "serialNumber", "vendorName", "modelName", "manufactureInfo",
        "deviceVersion")] + [("card", InterfaceInfo)]


class FrameInfo(C.Structure):
    """IQX_FrameInfo: 136 bytes, of which the flat calls touch the first 56."""

    _fields_ = [("blockID", C.c_uint64), ("frameStatus", C.c_uint32), ("imageWidth", C.c_uint32),
                ("imageHeight", C.c_uint32), ("imageSize", C.c_uint32), ("imagePixelFormat", C.c_uint32),
                ("imageTimeStamp", C.c_uint64), ("chunkCount", C.c_uint32), ("imagePaddingX", C.c_uint32),
                ("imagePaddingY", C.c_uint32), ("imageRecvFrameTime", C.c_uint32), ("reserved", C.c_uint32 * 20)]


def check(condition, what):
    if not condition:
        print("not so:", what)
        sys.exit(1)


def expect(result, wanted, what):
    check(result == wanted, f"{what} answered {result}, not {wanted}")


def main(library, folder):
    assert C.sizeof(InterfaceInfo) == 1812 and C.sizeof(DeviceInfo) == 3608 and C.sizeof(FrameInfo) == 136
    qx = C.CDLL(library)
    qx.IQX_FG_VI_GetVersion.restype = C.c_char_p
    qx.IQX_FG_VI_IsGrabbing.restype = C.c_bool
    check(qx.IQX_FG_VI_GetVersion(), "a version")

    cards, cameras = C.c_uint32(), C.c_uint32()
    expect(qx.IQX_FG_VI_EnumInterface(INTERFACE_CXP, C.byref(cards)), OK, "IQX_FG_VI_EnumInterface")
    expect(qx.IQX_FG_VI_EnumDevices(INTERFACE_CXP, C.byref(cameras)), OK, "IQX_FG_VI_EnumDevices")
    check(cards.value == 2 and cameras.value == 2, f"{cards.value} cards and {cameras.value} cameras")
    card = InterfaceInfo()
    expect(qx.IQX_FG_VI_Assignment(C.byref(card), cards.value), ERR_PARAM, "an index past the cards")
    expect(qx.IQX_FG_VI_Assignment(C.byref(card), 0), OK, "IQX_FG_VI_Assignment")
    check(card.interfaceType == INTERFACE_CXP and card.boardModeAgain == card.boardMode, "the card's record")

    behind = None
    for index in range(cameras.value):
        camera = DeviceInfo()
        expect(qx.IQX_FG_VI_DeviceAssignment(C.byref(camera), index), OK, "IQX_FG_VI_DeviceAssignment")
        if camera.card.interfaceKey == card.interfaceKey:
            behind = camera
    check(behind is not None and behind.deviceKey.startswith(b"CaptureCard_"), "a camera behind the first card")

    cardHandle, cameraHandle = C.c_void_p(), C.c_void_p()
    expect(qx.IQX_FG_VI_OpenInterface(0, C.byref(cardHandle)), OK, "IQX_FG_VI_OpenInterface")
    expect(qx.IQX_FG_VI_OpenDevice(BY_KEY, behind.deviceKey, C.byref(cameraHandle)), OK, "IQX_FG_VI_OpenDevice")

    count = C.c_uint32()
    expect(qx.IQX_FG_VI_GetEnumFeatureEntryNum(cameraHandle, b"PixelFormat", C.byref(count)), OK, "the entry count")
    joined = C.create_string_buffer(256)
    expect(qx.IQX_FG_VI_GetEnumFeatureEntrys(cameraHandle, b"PixelFormat", count, joined), OK, "the entries")
    symbols = joined.value.decode().split(":")
    check(len(symbols) == count.value + 2 and symbols[0] == symbols[-1] == "" and "Mono8" in symbols,
          f"the entries {joined.value!r}")

    expect(qx.IQX_FG_VI_StartGrabbing(cameraHandle), OK, "IQX_FG_VI_StartGrabbing")
    check(qx.IQX_FG_VI_IsGrabbing(cardHandle), "the card's stream grabs")
    frame, data, frameHandle = FrameInfo(), C.c_void_p(), C.c_uint64()
    frame.reserved[0] = 77
    expect(qx.IQX_FG_VI_GetFrame(cameraHandle, C.byref(frame), 5000, C.byref(data), C.byref(frameHandle)), OK,
           "IQX_FG_VI_GetFrame")
    check(frame.reserved[0] == 77 and data.value and frameHandle.value, "the frame's pieces")
    check(frame.imagePixelFormat == MONO8 and frame.imageSize == frame.imageWidth * frame.imageHeight, "a Mono8 frame")
    expect(qx.IQX_FG_VI_SaveImageToBmp(cameraHandle, folder.encode(), C.byref(frame), C.byref(data), None), OK,
           "IQX_FG_VI_SaveImageToBmp")

    bgr = C.create_string_buffer(frame.imageSize * 3)
    words = (C.c_uint32 * 10)(frame.imageWidth, frame.imageHeight, MONO8, frame.imageSize, 0, 0, 0, BGR8,
                              frame.imageSize * 3, 0)
    expect(qx.IQX_FG_VI_PixelConvert(cameraHandle, words, C.byref(data), bgr), OK, "IQX_FG_VI_PixelConvert")
    grey = C.string_at(data.value, frame.imageSize)
    check(bgr.raw == bytes(value for value in grey for _ in range(3)), "the grey image in BGR8")

    expect(qx.IQX_FG_VI_ReleaseFrame(cameraHandle, C.byref(frame), C.byref(data), frameHandle), ERR_HANDLE,
           "a release through the camera")
    expect(qx.IQX_FG_VI_ReleaseFrame(cardHandle, C.byref(frame), C.byref(data), frameHandle), OK,
           "IQX_FG_VI_ReleaseFrame")
    check(data.value is None, "the image pointer cleared")

    expect(qx.IQX_FG_VI_StopGrabbing(cardHandle), OK, "IQX_FG_VI_StopGrabbing")
    expect(qx.IQX_FG_VI_CloseDevice(cameraHandle), OK, "IQX_FG_VI_CloseDevice")
    expect(qx.IQX_FG_VI_CloseInterface(cardHandle), OK, "IQX_FG_VI_CloseInterface")
    print(frame.blockID)


if __name__ == "__main__":
    main(*sys.argv[1:])

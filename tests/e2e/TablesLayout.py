"""Calls the function tables as a program that has no C header would: every offset, size and slot number below is
written out here, not taken from the library's header.

Usage: TablesLayout.py LIBRARY FOLDER. Opens the first camera, checks its device record, sets Width to 160 through a
control's node, grabs one frame and saves it as FOLDER/<block id>, and reads the stream's counters. Ends with 0 when
all is well, or says what was not.
"""

import ctypes as C
import sys

SLOT = 8
RECORD_SIZE = 8256

# Offsets in a device record.
TYPE, KEY, NAME, SERIAL, VENDOR, MODEL = 0, 32, 288, 544, 800, 1056
GIGE_ACCESS, GIGE_MAC, GIGE_IP, GIGE_MASK = 4128, 4160, 4416, 4672


class IntNode(C.Structure):
    """An integer node table: 176 bytes, handed out by value."""

    _fields_ = [("slots", C.c_void_p * 22)]


def function(table, slot, result, *arguments):
    """The function in slot `slot` of the table at address `table`."""
    address = C.c_void_p.from_address(table + slot * SLOT).value
    if not address:
        raise AssertionError(f"slot {slot} of the table at {table:#x} is empty")
    return C.CFUNCTYPE(result, C.c_void_p, *arguments)(address)


def call(table, slot, result, *arguments):
    return lambda *values: function(table, slot, result, *arguments)(table, *values)


def text(address, offset):
    return C.string_at(address + offset).decode()


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main(library_path, folder):
    library = C.CDLL(library_path)

    system = C.c_void_p()
    check(library.GENICAM_getSystemInstance(C.byref(system)) == 0, "no system table")
    system = system.value

    # The device records: enumDevicesInfo is slot 8 of the system table.
    records, count = C.c_void_p(), C.c_uint32()
    enum_devices = call(system, 8, C.c_int, C.c_void_p, C.c_void_p, C.c_uint32)
    check(enum_devices(C.byref(records), C.byref(count), 255) == 0 and count.value >= 1, "no device record")
    record = records.value
    check(C.c_uint32.from_address(record + TYPE).value == 0, "the camera is not of GigE Vision")
    check(text(record, KEY) == "QXSDK:SIM0001", "key " + text(record, KEY))
    check(text(record, SERIAL) == "SIM0001" and text(record, VENDOR) == "QXSDK", "identity")
    check(text(record, MODEL) == "SimCam", "model " + text(record, MODEL))
    check(text(record, GIGE_IP) == "192.168.10.2", "address " + text(record, GIGE_IP))
    check(text(record, GIGE_MAC) == "02:51:58:00:00:01", "MAC address " + text(record, GIGE_MAC))
    check(text(record, GIGE_MASK) == "255.255.255.0", "mask")
    check(C.c_uint32.from_address(record + RECORD_SIZE + TYPE).value == 255, "the next record is not reset")

    # The camera tables: discovery is slot 3; a camera's getKey is slot 5, connect 6, isConnected 8.
    tables = C.c_void_p()
    discovery = call(system, 3, C.c_int, C.c_void_p, C.c_void_p, C.c_uint32)
    check(discovery(C.byref(tables), C.byref(count), 0) == 0 and count.value >= 1, "no camera table")
    camera = tables.value
    get_key = call(camera, 5, C.c_char_p)
    check(get_key() == b"QXSDK:SIM0001", "getKey")
    check(call(camera, 3, C.c_int)() == 0, "getType")
    check(call(camera, 6, C.c_int, C.c_uint32)(2) == 0, "connect")
    check(call(camera, 8, C.c_int)() == 0, "isConnected")

    # An image-format control, whose slot 4 hands out Width as an integer node by value.
    info = (C.c_void_p * 32)(camera)
    control = C.c_void_p()
    check(library.GENICAM_createImageFormatControl(info, C.byref(control)) == 0, "no image-format control")
    control = control.value
    width = function(control, 4, IntNode)(control)
    node = C.addressof(width)
    check(call(node, 7, C.c_int)() == 0, "Width is not valid")
    check(call(node, 4, C.c_int, C.c_int64)(160) == 0, "setValue")
    value = C.c_int64()
    check(call(node, 3, C.c_int, C.c_void_p)(C.byref(value)) == 0 and value.value == 160, "getValue")
    check(call(node, 2, C.c_int)() == 0, "node release")
    check(call(control, 2, C.c_int)() == 0, "control release")

    # A stream: its info has the camera at 0 and the channel at 8. startGrabbing is slot 3, getFrame 6,
    # getStatisticsInfo 15; a frame's getImage is 6, getImageWidth 8, getImageSize 10, getBlockId 13.
    stream_info = (C.c_uint8 * 256)()
    C.c_void_p.from_buffer(stream_info, 0).value = camera
    stream = C.c_void_p()
    check(library.GENICAM_createStreamSource(stream_info, C.byref(stream)) == 0, "no stream")
    stream = stream.value
    check(call(stream, 3, C.c_int, C.c_uint64, C.c_uint32)(0, 0) == 0, "startGrabbing")
    frame = C.c_void_p()
    check(call(stream, 6, C.c_int, C.c_void_p, C.c_uint32)(C.byref(frame), 20000) == 0, "getFrame")
    frame = frame.value
    check(call(frame, 8, C.c_uint32)() == 160, "the frame's width")
    size = call(frame, 10, C.c_uint32)()
    block_id = call(frame, 13, C.c_uint64)()
    with open(f"{folder}/{block_id}", "wb") as saved:
        saved.write(C.string_at(call(frame, 6, C.c_void_p)(), size))
    check(call(frame, 2, C.c_int)() == 0, "frame release")

    statistics = C.c_void_p()
    check(call(stream, 15, C.c_int, C.c_void_p)(C.byref(statistics)) == 0, "getStatisticsInfo")
    check(C.c_uint32.from_address(statistics.value).value == 0, "the counters are not of GigE Vision")
    check(C.c_uint32.from_address(statistics.value + 92).value >= 1, "no frame counted")
    check(call(stream, 2, C.c_int)() == 0, "stream release")
    check(call(camera, 7, C.c_int)() == 0, "disConnect")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except AssertionError as failure:
        print(failure)
        sys.exit(1)

"""Checks the packets of a PCIe camera's control channel, as recorded by the library's test, against the protocol:
framing, both checksums, request ids, pieces of at most 500 bytes, and how each faulty answer ends.

Each line: scenario, result code, then packets as h:<hex> (from the host) or c:<hex> (from the camera)."""

import struct
import sys

PREAMBLE = 0x0100
READ, READ_ACK, WRITE, WRITE_ACK, PENDING = 0x0800, 0x0801, 0x0802, 0x0803, 0x0805
TIMEOUT = -1011
BAD_PACKET, BAD_REQUEST_ID = -20502, -20504


def checksum(data):
    """RFC 1071: the complement of the one's-complement sum of big-endian words; an odd byte is a high half."""
    if len(data) % 2:
        data = data + b"\0"
    total = sum(struct.unpack(">%dH" % (len(data) // 2), data))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class Packet:
    def __init__(self, raw):
        self.raw = raw
        (self.preamble, self.ccd, self.scd, self.channel, self.flags, self.id, self.length,
         self.request_id) = struct.unpack(">8H", raw[:16])
        self.body = raw[16:16 + self.length]


failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def check_command(scenario, packet):
    expect(packet.preamble == PREAMBLE, f"{scenario}: preamble {packet.preamble:#x}")
    expect(packet.channel == 0, f"{scenario}: channel {packet.channel}")
    expect(packet.flags == 0x4001, f"{scenario}: flags {packet.flags:#x}")
    expect(len(packet.raw) == 16 + packet.length, f"{scenario}: {len(packet.raw)} bytes for SCD {packet.length}")
    expect(packet.ccd == checksum(packet.raw[6:16]), f"{scenario}: CCD checksum")
    expect(packet.scd == checksum(packet.raw[6:16 + packet.length]), f"{scenario}: SCD checksum")
    if packet.id == READ:
        expect(packet.length == 12, f"{scenario}: read SCD length {packet.length}")
    else:
        expect(packet.id == WRITE, f"{scenario}: command {packet.id:#x}")


def pieces(commands):
    """(address, count) of each command."""
    result = []
    for packet in commands:
        address = struct.unpack(">Q", packet.body[:8])[0]
        count = struct.unpack(">H", packet.body[10:12])[0] if packet.id == READ else packet.length - 8
        result.append((address, count))
    return result


def main(path):
    last = None
    with open(path) as file:
        for line in file:
            scenario, result, *packets = line.split()
            result = int(result)
            commands = [Packet(bytes.fromhex(p[2:])) for p in packets if p.startswith("h:")]
            answers = [Packet(bytes.fromhex(p[2:])) for p in packets if p.startswith("c:")]
            for packet in commands:
                check_command(scenario, packet)
                # A command sent again keeps its id; a new one takes the next.
                if last is not None and packet.raw != last.raw:
                    expected = 0x1001 if last.request_id == 0xFFFF else last.request_id + 1
                    expect(packet.request_id == expected, f"{scenario}: request id {packet.request_id:#x}")
                last = packet

            if scenario in ("read4", "pending"):
                expect(result == 0, f"{scenario}: result {result}")
                expect(len(commands) == 1, f"{scenario}: {len(commands)} commands, a pending one is no attempt")
            if scenario == "pending":
                expect([a.id for a in answers] == [PENDING, READ_ACK], f"{scenario}: answers")
            if scenario in ("write1200", "read1200"):
                expect(result == 0, f"{scenario}: result {result}")
                expect(pieces(commands) == [(0x40000, 500), (0x40000 + 500, 500), (0x40000 + 1000, 200)],
                       f"{scenario}: pieces {pieces(commands)}")
            if scenario == "write1":
                expect(result == 0 and commands[0].length == 9, f"{scenario}: an odd SCD")
            if scenario in ("corrupt", "wrongid", "oversized", "short"):
                # A refused answer is drained and the exchange reads on without sending again, so the camera's
                # one answer leaves the later attempts to time out.
                expect(len(commands) == 1, f"{scenario}: {len(commands)} commands, none sent again")
                expect(result == TIMEOUT, f"{scenario}: result {result}")
            if scenario == "silent":
                expect(len(commands) == 3 and result == TIMEOUT, f"{scenario}: {len(commands)} sends, {result}")
            for answer in answers:
                if scenario == "corrupt":
                    expect(answer.scd != checksum(answer.raw[6:16 + answer.length]), "corrupt: the answer is bad")
                if scenario == "oversized":
                    expect(answer.length > len(answer.raw) - 16, "oversized: it claims more than it holds")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

"""When each video frame arrived on the receiver's link, from a packet capture.

tcpdump writes what the receiving host's interface got (`-w FILE`, whole
packets); this reassembles every TCP stream from the sender, reads our
stream protocol's messages out of it (docs/protocol.md: a 12-byte common
header, then the type header and payload) and notes, for every video
message, its sequence number and when its last byte arrived in order, i.e.
when the receiver could first have read it whole. Retransmitted and
out-of-order segments count when they complete the stream, as the
receiver's TCP would.
"""

import struct

MAGIC = 0x4F564154
VIDEO = 3
COMMON = 12


class _Stream:
    """One direction of a TCP connection, parsed message by message."""

    def __init__(self, isn):
        self.next = (isn + 1) & 0xFFFFFFFF  # the next byte expected, after the SYN
        self.pending = {}  # out-of-order segments by sequence
        self.header = bytearray()
        self.need = COMMON  # bytes of the header still to come, or of the payload to skip
        self.state = "common"
        self.type = 0
        self.sequence = None
        self.arrivals = []  # (video sequence, arrival time)
        self.bad = False

    def segment(self, seq, data, when):
        offset = (self.next - seq) & 0xFFFFFFFF
        if offset < len(data):  # new bytes from the expected one on (a retransmission may overlap)
            self._feed(data[offset:], when)
            self._drain(when)
        elif ((seq - self.next) & 0xFFFFFFFF) < 1 << 31:  # ahead of the expected byte
            if len(data) > len(self.pending.get(seq, b"")):
                self.pending[seq] = data

    def _drain(self, when):
        while self.pending:
            progressed = False
            for seq in list(self.pending):
                data = self.pending[seq]
                offset = (self.next - seq) & 0xFFFFFFFF
                if offset >= 1 << 31:
                    continue  # still ahead
                del self.pending[seq]
                if offset < len(data):
                    self._feed(data[offset:], when)
                    progressed = True
            if not progressed:
                return

    def _feed(self, data, when):
        self.next = (self.next + len(data)) & 0xFFFFFFFF
        i = 0
        while i < len(data) and not self.bad:
            take = min(self.need, len(data) - i)
            if self.state == "payload":
                self.need -= take
                i += take
            else:
                self.header += data[i:i + take]
                self.need -= take
                i += take
            if self.need:
                continue
            if self.state == "common":
                magic, _version, self.type, type_size, payload = struct.unpack_from("<IBBHI", self.header)
                if magic != MAGIC:
                    self.bad = True
                    return
                self.payload = payload
                self.state, self.need = "type", type_size
                self.header = bytearray()
                if type_size == 0:
                    self._typed()
            elif self.state == "type":
                self._typed()
            else:  # the payload's last byte: the message is whole
                self._whole(when)
            if self.state == "payload" and self.need == 0:
                self._whole(when)

    def _typed(self):
        self.sequence = struct.unpack_from("<Q", self.header, 48)[0] if self.type == VIDEO and len(
            self.header) >= 56 else None
        self.header = bytearray()
        self.state, self.need = "payload", self.payload

    def _whole(self, when):
        if self.type == VIDEO and self.sequence is not None:
            self.arrivals.append((self.sequence, when))
        self.state, self.need = "common", COMMON


def video_arrivals(path, sender_ip):
    """{(sender port, receiver port): [(sequence, arrival ns)]} for every
    stream from sender_ip in the capture, frames in the order they arrived.
    Times are the capture's (the realtime clock): compare intervals only."""
    sender = bytes(int(x) for x in sender_ip.split("."))
    streams = {}
    with open(path, "rb") as f:
        head = f.read(24)
        magic = struct.unpack_from("<I", head)[0]
        if magic in (0xA1B2C3D4, 0xA1B23C4D):
            endian = "<"
        else:
            endian = ">"
            magic = struct.unpack_from(">I", head)[0]
        nano = magic == 0xA1B23C4D
        link = struct.unpack_from(endian + "I", head, 20)[0]
        header = {1: 14, 113: 16}.get(link)  # Ethernet, Linux cooked capture
        if header is None:
            raise ValueError("capture of link type %d" % link)
        while True:
            record = f.read(16)
            if len(record) < 16:
                break
            sec, frac, length, _ = struct.unpack(endian + "IIII", record)
            packet = f.read(length)
            when = sec * 1000000000 + (frac if nano else frac * 1000)
            ip = packet[header:]
            if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 6 or ip[12:16] != sender:
                continue
            ihl = (ip[0] & 15) * 4
            total = struct.unpack_from(">H", ip, 2)[0]
            tcp = ip[ihl:total]
            if len(tcp) < 20:
                continue
            sport, dport, seq = struct.unpack_from(">HHI", tcp)
            flags = tcp[13]
            data = tcp[(tcp[12] >> 4) * 4:]
            key = (sport, dport)
            if flags & 0x02:  # SYN (with ACK from the sender's side)
                streams[key] = _Stream(seq)
                continue
            if key in streams and data:
                streams[key].segment(seq, bytes(data), when)
    return {key: s.arrivals for key, s in streams.items() if s.arrivals}

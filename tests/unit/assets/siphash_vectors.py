#!/usr/bin/env python3
"""Independent SipHash-c-d-128, written apart from the C++ one (whole padded message, rounds as
a loop), that printed the SipHash-1-3-128 vectors of siphash_test.cpp. It reproduces the
published SipHash-2-4 reference vectors, printed first as a check."""
M = (1 << 64) - 1
def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
def sip(c, d, k0, k1, msg, out128):
    v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d, k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]
    if out128: v[1] ^= 0xee
    def rnd():
        v[0] = (v[0] + v[1]) & M; v[1] = rotl(v[1], 13) ^ v[0]; v[0] = rotl(v[0], 32)
        v[2] = (v[2] + v[3]) & M; v[3] = rotl(v[3], 16) ^ v[2]
        v[0] = (v[0] + v[3]) & M; v[3] = rotl(v[3], 21) ^ v[0]
        v[2] = (v[2] + v[1]) & M; v[1] = rotl(v[1], 17) ^ v[2]; v[2] = rotl(v[2], 32)
    padded = bytes(msg) + bytes((8 - (len(msg) + 1) % 8) % 8) + bytes([len(msg) & 0xff])
    for i in range(0, len(padded), 8):
        m = int.from_bytes(padded[i:i+8], 'little')
        v[3] ^= m
        for _ in range(c): rnd()
        v[0] ^= m
    v[2] ^= 0xee if out128 else 0xff
    for _ in range(d): rnd()
    h1 = v[0] ^ v[1] ^ v[2] ^ v[3]
    if not out128: return h1
    v[1] ^= 0xdd
    for _ in range(d): rnd()
    return h1, v[0] ^ v[1] ^ v[2] ^ v[3]


def hex128(h):
    return (h[0].to_bytes(8, "little") + h[1].to_bytes(8, "little")).hex()


if __name__ == "__main__":
    k0, k1 = int.from_bytes(bytes(range(8)), "little"), int.from_bytes(bytes(range(8, 16)), "little")
    print("SipHash-2-4-64, empty message:", hex(sip(2, 4, k0, k1, b"", False)))  # 0x726fdb47dd0e0e31
    for n in (0, 1, 15):
        print("SipHash-2-4-128, %d bytes:" % n, hex128(sip(2, 4, k0, k1, bytes(range(n)), True)))
    for n in (0, 1, 7, 8, 9, 15, 16, 63, 64):
        h = sip(1, 3, k0, k1, bytes(range(n)), True)
        print("    {%d, 0x%016xULL, 0x%016xULL}," % (n, h[0], h[1]))

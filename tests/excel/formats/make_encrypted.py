#!/usr/bin/python3
"""Writes the encrypted packages the decryption tests read; the output is committed. Each
is values.xlsx (beside this script) encrypted as Excel encrypts a workbook, in a compound
file of its own writing: with the default password "VelvetSweatshop" by standard
encryption (AES-128, ECB, the key from SHA-1) and by agile encryption (AES-256, CBC,
SHA-512, in 4096-byte segments), and once more by agile encryption with another password;
the opening-stock sample likewise by both kinds with the default password, and the binary
stock-count sample by agile encryption.
LibreOffice opens the two default-password packages as well (tried when they were made).
AES comes from libcrypto through ctypes (no Python package needed), the digests from hashlib."""
import base64
import ctypes
import ctypes.util
import hashlib
import hmac
import struct
from pathlib import Path

here = Path(__file__).parent
DEFAULT_PASSWORD = "VelvetSweatshop"

crypto = ctypes.CDLL(ctypes.util.find_library("crypto") or "libcrypto.so.3")
crypto.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p
for name in ("EVP_aes_128_ecb", "EVP_aes_256_cbc", "EVP_aes_128_cbc", "EVP_aes_256_ecb"):
    getattr(crypto, name).restype = ctypes.c_void_p


def aes_encrypt(key, data, iv=None):
    assert len(data) % 16 == 0
    cipher = {(16, False): crypto.EVP_aes_128_ecb, (32, False): crypto.EVP_aes_256_ecb,
              (16, True): crypto.EVP_aes_128_cbc, (32, True): crypto.EVP_aes_256_cbc}[(len(key), iv is not None)]()
    ctx = ctypes.c_void_p(crypto.EVP_CIPHER_CTX_new())
    out = ctypes.create_string_buffer(len(data) + 16)
    n = ctypes.c_int(0)
    assert crypto.EVP_EncryptInit_ex(ctx, ctypes.c_void_p(cipher), None, key, iv) == 1
    crypto.EVP_CIPHER_CTX_set_padding(ctx, 0)
    assert crypto.EVP_EncryptUpdate(ctx, out, ctypes.byref(n), data, len(data)) == 1
    crypto.EVP_CIPHER_CTX_free(ctx)
    return out.raw[:n.value]


def pad16(b):
    return b + bytes(-len(b) % 16)


def spun(hash_name, salt, password, spins):
    h = hashlib.new(hash_name, salt + password.encode("utf-16-le")).digest()
    for i in range(spins):
        h = hashlib.new(hash_name, struct.pack("<I", i) + h).digest()
    return h


def standard(package, password, salt=bytes(range(16))):
    """EncryptionInfo 4.2 (AES-128, SHA-1) and EncryptedPackage."""
    h = hashlib.sha1(spun("sha1", salt, password, 50000) + struct.pack("<I", 0)).digest()
    x1 = hashlib.sha1(bytes(b ^ 0x36 for b in h.ljust(64, b"\0")[:20]) + bytes([0x36]) * 44).digest()
    x2 = hashlib.sha1(bytes(b ^ 0x5C for b in h.ljust(64, b"\0")[:20]) + bytes([0x5C]) * 44).digest()
    key = (x1 + x2)[:16]
    verifier = bytes(range(100, 116))
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider".encode("utf-16-le") + b"\0\0"
    header = struct.pack("<IIIIIIII", 0x24, 0, 0x660E, 0x8004, 128, 0x18, 0, 0) + csp
    info = struct.pack("<HHI", 4, 2, 0x24) + struct.pack("<I", len(header)) + header
    info += struct.pack("<I", 16) + salt + aes_encrypt(key, verifier)
    info += struct.pack("<I", 20) + aes_encrypt(key, pad16(hashlib.sha1(verifier).digest()))
    data = struct.pack("<Q", len(package)) + aes_encrypt(key, pad16(package))
    return info, data


def agile(package, password, spins=100000, claimed_size=None, written_spins=None):
    """EncryptionInfo 4.4 (AES-256, CBC, SHA-512) and EncryptedPackage in 4096-byte segments."""
    key_salt, pw_salt = bytes(range(16, 32)), bytes(range(32, 48))
    package_key = bytes(range(64, 96))
    base = spun("sha512", pw_salt, password, spins)

    def key_for(block):
        return hashlib.sha512(base + block).digest()[:32]
    hash_input = bytes(range(200, 216))
    ev_input = aes_encrypt(key_for(bytes.fromhex("fea7d2763b4b9e79")), hash_input, pw_salt)
    ev_value = aes_encrypt(key_for(bytes.fromhex("d7aa0f6d3061344e")), hashlib.sha512(hash_input).digest(), pw_salt)
    ev_key = aes_encrypt(key_for(bytes.fromhex("146e0be7abacd0d6")), package_key, pw_salt)
    data = bytearray(struct.pack("<Q", len(package) if claimed_size is None else claimed_size))
    for i in range(0, len(package), 4096):
        iv = hashlib.sha512(key_salt + struct.pack("<I", i // 4096)).digest()[:16]
        data += aes_encrypt(package_key, pad16(package[i:i + 4096]), iv)
    # The integrity check over the whole stream (its size and its segments), as Excel writes it.
    hmac_key = bytes(range(128, 192))
    hmac_value = hmac.new(hmac_key, bytes(data), hashlib.sha512).digest()
    block_iv = lambda block: hashlib.sha512(key_salt + block).digest()[:16]
    enc_hmac_key = aes_encrypt(package_key, hmac_key, block_iv(bytes.fromhex("5fb2ad010cb9e1f6")))
    enc_hmac_value = aes_encrypt(package_key, hmac_value, block_iv(bytes.fromhex("a0677f02b22c8433")))
    b64 = lambda b: base64.b64encode(b).decode()
    attrs = lambda salt: ('saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
                          'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s"' % b64(salt))
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<keyData %s/><dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="%d" %s encryptedVerifierHashInput="%s" encryptedVerifierHashValue="%s" '
           'encryptedKeyValue="%s"/></keyEncryptor></keyEncryptors></encryption>'
           % (attrs(key_salt), b64(enc_hmac_key), b64(enc_hmac_value), written_spins or spins, attrs(pw_salt), b64(ev_input), b64(ev_value), b64(ev_key)))
    return struct.pack("<HHI", 4, 4, 0x40) + xml.encode(), bytes(data)


def compound_file(streams):
    """A version 3 compound file (512-byte sectors) of root streams: those under 4096 bytes
    in the mini stream, the rest in sectors of their own."""
    FREE, END, FAT_SECTOR, DIFAT_SECTOR = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
    mini, mini_fat, big = bytearray(), [], []
    entries = []  # name, start, size
    for name, data in streams:
        if len(data) < 4096:
            start = len(mini) // 64
            n = (len(data) + 63) // 64
            mini_fat += [start + i + 1 for i in range(n - 1)] + [END]
            mini += data + bytes(n * 64 - len(data))
            entries.append((name, start, len(data), True))
        else:
            entries.append((name, None, len(data), False))
            big.append((len(entries) - 1, data))
    sectors = []  # (kind, bytes): laid out after the FAT sectors

    def add(data):
        first = len(sectors)
        for i in range(0, max(len(data), 1), 512):
            sectors.append(data[i:i + 512].ljust(512, b"\0"))
        return first, len(sectors) - first
    dir_count = 1  # four entries fit one sector
    mini_fat_bytes = b"".join(struct.pack("<I", v) for v in mini_fat)
    chains = []
    layout = {}
    layout["dir"] = add(bytes(512))
    layout["minifat"] = add(mini_fat_bytes)
    layout["mini"] = add(bytes(mini))
    for idx, data in big:
        layout[idx] = add(data)
    # The FAT sectors, then (past the header's 109) the DIFAT sectors listing the rest.
    n_fat = 1
    while True:
        n_difat = max(0, -(-(n_fat - 109) // 127))
        if (len(sectors) + n_fat + n_difat) * 4 <= n_fat * 512:
            break
        n_fat += 1
    offset = n_fat + n_difat
    fat = [FAT_SECTOR] * n_fat + [DIFAT_SECTOR] * n_difat
    for key in ["dir", "minifat", "mini"] + [i for i, _ in big]:
        first, count = layout[key]
        fat += [offset + first + i + 1 for i in range(count - 1)] + [END]
    fat += [FREE] * (n_fat * 128 - len(fat))

    def dir_entry(name, kind, start, size, child=FREE, left=FREE, right=FREE):
        n = name.encode("utf-16-le") + b"\0\0"
        return (n.ljust(64, b"\0") + struct.pack("<HBB", len(n), kind, 1) + struct.pack("<III", left, right, child)
                + bytes(16) + struct.pack("<I", 0) + bytes(16) + struct.pack("<IQ", start, size))
    root = dir_entry("Root Entry", 5, offset + layout["mini"][0], len(mini), child=1)
    ents = [root]
    for i, (name, start, size, in_mini) in enumerate(entries):
        s = start if in_mini else offset + layout[i][0]
        ents.append(dir_entry(name, 2, s, size, right=(i + 2 if i + 1 < len(entries) else FREE)))
    directory = b"".join(ents).ljust(512, b"\0")
    sectors[layout["dir"][0]] = directory
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + bytes(6) + struct.pack("<IIIIIIIII", 0, n_fat, offset + layout["dir"][0], 0, 4096,
                                       offset + layout["minifat"][0], layout["minifat"][1],
                                       n_fat if n_difat else END, n_difat))
    in_header = min(n_fat, 109)
    difat = [i for i in range(in_header)] + [FREE] * (109 - in_header)
    header += b"".join(struct.pack("<I", v) for v in difat)
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    difat_bytes = b""
    for k in range(n_difat):
        listed = list(range(109 + 127 * k, min(n_fat, 109 + 127 * (k + 1))))
        listed += [FREE] * (127 - len(listed)) + [n_fat + k + 1 if k + 1 < n_difat else END]
        difat_bytes += b"".join(struct.pack("<I", v) for v in listed)
    return header + fat_bytes + difat_bytes + b"".join(sectors)


def write(name, info_and_data):
    info, data = info_and_data
    # Names sorted as the format sorts siblings: shorter first.
    (here / name).write_bytes(compound_file([("EncryptionInfo", info), ("EncryptedPackage", data)]))


def with_unread_part(package):
    """The package with one more part, stored, that no reader looks at: where a flipped byte is
    noticed by the integrity check alone. Returns the package and where that part's data is."""
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(package)) as src, zipfile.ZipFile(out, "w") as dst:
        for item in src.infolist():
            dst.writestr(item, src.read(item.filename))
        item = zipfile.ZipInfo("docProps/app.xml", date_time=(2020, 1, 1, 0, 0, 0))
        item.compress_type = zipfile.ZIP_STORED
        dst.writestr(item, '<?xml version="1.0" encoding="UTF-8"?><Properties>' + "<Company/>" * 40 + "</Properties>")
    data = out.getvalue()
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        item = z.getinfo("docProps/app.xml")
    start = item.header_offset + 30 + len(item.filename) + len(item.extra)
    return data, start


def main():
    package = (here / "values.xlsx").read_bytes()
    write("default_password_standard.xlsx", standard(package, DEFAULT_PASSWORD))
    write("default_password_agile.xlsx", agile(package, DEFAULT_PASSWORD))
    write("other_password_agile.xlsx", agile(package, "别的密码"))
    # Damaged ones: a spin count no writer uses (four thousand million digests, hours of work),
    # and a package that says it is larger than what it holds.
    write("spin_count_beyond_any.xlsx", agile(package, DEFAULT_PASSWORD, written_spins=0xFFFFFFFF))
    write("package_shorter_than_it_says.xlsx", agile(package, DEFAULT_PASSWORD, claimed_size=1 << 40))
    # One byte of the encrypted package flipped, in a part no reader looks at (the block it
    # decrypts to, and one bit of the next, garbled): only the integrity check notices.
    unread, at = with_unread_part(package)
    info, data = agile(unread, DEFAULT_PASSWORD)
    flip = 8 + (at + 64) // 16 * 16 + 5  # after the stream's size, inside the part's data
    data = data[:flip] + bytes([data[flip] ^ 0x01]) + data[flip + 1:]
    write("integrity_broken_agile.xlsx", (info, data))
    # The opening-stock sample, as a clerk's workbook with only a password to modify: the
    # Windows tests import it through the component, by either kind.
    stock = (here.parents[2] / "samples" / "opening_stock.xlsx").read_bytes()
    write("opening_stock_agile.xlsx", agile(stock, DEFAULT_PASSWORD))
    write("opening_stock_standard.xlsx", standard(stock, DEFAULT_PASSWORD))
    # A binary workbook in the package: the standard stock count's .xlsb.
    binary = (here.parents[2] / "samples" / "stock_count_standard.xlsb").read_bytes()
    write("stock_count_standard_agile.xlsb", agile(binary, DEFAULT_PASSWORD))


if __name__ == "__main__":
    main()

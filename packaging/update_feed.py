#!/usr/bin/python3
"""Writes the folder an operator copies to the brand's update address: the
installer and the feed that names it, signed by each given key.

    update_feed.py --installer FILE --version A.B.C.D --feed NAME --out DIR
                   --lifetime SECONDS --key PEM [--password-file FILE] ...

Each --key is an ECDSA P-256 private key in PEM; a --password-file after it
holds that key's password (openssl reads it: the password never reaches a
command line). The feed binds the version, the installer's name, size and
SHA-256 and an expiry time (now + lifetime: a feed is made for the days it
is published, not for the release's time stamp). Each signature is openssl's
ECDSA over SHA-256 of the feed's bytes above the signature lines, turned from
DER into r||s, which the launcher's system cryptography takes. OUT is made
anew, so that nothing of an earlier release is published with it.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
from brand import p256_point  # noqa: E402


class Failed(Exception):
    pass


def der_to_rs(der):
    """r||s, 32 bytes each, of an ECDSA signature DER-encoded as
    SEQUENCE { INTEGER r, INTEGER s }."""
    if len(der) < 2 or der[0] != 0x30 or der[1] != len(der) - 2:
        raise Failed("openssl's signature is not a DER sequence")
    out, pos = b"", 2
    for _ in range(2):
        if pos + 2 > len(der) or der[pos] != 0x02:
            raise Failed("openssl's signature does not hold two integers")
        size = der[pos + 1]
        number = der[pos + 2:pos + 2 + size]
        pos += 2 + size
        number = number.lstrip(b"\0")   # DER's sign byte
        if len(number) > 32 or pos > len(der):
            raise Failed("openssl's signature is not a P-256 one")
        out += number.rjust(32, b"\0")
    if pos != len(der):
        raise Failed("openssl's signature has bytes after its two integers")
    return out


def openssl(args, what, data=None):
    res = subprocess.run(["openssl"] + args, input=data, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if res.returncode != 0:
        raise Failed("%s: openssl said: %s" % (what, res.stderr.decode(errors="replace").strip()))
    return res.stdout


def sign(body, key, password_file):
    if not os.path.isfile(key):
        raise Failed("the signing key %s is not a file" % key)
    passin = []
    if password_file:
        if not os.path.isfile(password_file):
            raise Failed("the password file %s is not a file" % password_file)
        passin = ["-passin", "file:" + password_file]
    what = "the signing key %s cannot be read%s" % (
        key, " with the password in " + password_file if password_file else "")
    public = openssl(["pkey", "-in", key, "-pubout"] + passin, what)
    _, fault = p256_point(public.decode("ascii", "replace"))
    if fault:
        raise Failed("the signing key %s is not an ECDSA P-256 private key (openssl ecparam "
                     "-name prime256v1 -genkey)" % key)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "feed")
        with open(data, "wb") as f:
            f.write(body)
        der = openssl(["dgst", "-sha256", "-sign", key] + passin + [data], what)
    return der_to_rs(der)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--feed", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lifetime", required=True, type=int)
    # Each --password-file belongs to the --key before it.
    keys = []

    class Key(argparse.Action):
        def __call__(self, parser, namespace, value, option=None):
            keys.append([value, None])

    class Password(argparse.Action):
        def __call__(self, parser, namespace, value, option=None):
            if not keys or keys[-1][1] is not None:
                parser.error("--password-file follows the --key it opens")
            keys[-1][1] = value

    parser.add_argument("--key", action=Key)
    parser.add_argument("--password-file", action=Password)
    args = parser.parse_args()
    if not keys:
        raise Failed("no signing key: configure with -DVORNAK_UPDATE_SIGNING_KEY=<PEM private "
                     "key file> (a list of them during a key rotation)")
    if args.lifetime <= 0:
        raise Failed("VORNAK_UPDATE_LIFETIME must be a number of seconds above 0")

    with open(args.installer, "rb") as f:
        installer = f.read()
    name = os.path.basename(args.installer)
    body = ("vornak-update-feed 1\n"
            "version %s\n"
            "installer %s\n"
            "size %d\n"
            "sha256 %s\n"
            "expires %d\n" % (args.version, name, len(installer),
                              hashlib.sha256(installer).hexdigest(),
                              int(time.time()) + args.lifetime)).encode("utf-8")
    feed = body + b"".join(b"signature %s\n" % sign(body, key, password).hex().encode()
                           for key, password in keys)

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    shutil.copyfile(args.installer, os.path.join(args.out, name))
    with open(os.path.join(args.out, args.feed), "wb") as f:
        f.write(feed)
    print("Update folder %s: %s and %s (version %s, signed by %d key%s, valid for %d days)"
          % (args.out, name, args.feed, args.version, len(keys), "" if len(keys) == 1 else "s",
             args.lifetime // 86400))


if __name__ == "__main__":
    try:
        main()
    except Failed as e:
        print("update-feed: %s" % e, file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env python3
"""The update component's test: makes keys, code-signing certificates, signed
installers and a table of feeds (good, tampered and hostile), serves them on
the loopback address, and runs the Windows test program with their places:

  update_server.py --installer FAKE.exe -- RUNNER... PROGRAM [ARGS...]

The program gets VORNAK_UPDATE_BASE (the server's address, ending in "/"),
VORNAK_UPDATE_KEY (the carried key, X||Y in hex), VORNAK_UPDATE_FIXTURES
(this folder, as Wine sees it) and VORNAK_UPDATE_CASES (cases.tsv there: one
row per feed: name, running program, accepted or not, the words its log line
must hold). No key is kept: each run makes its own.
"""
import argparse
import hashlib
import http.server
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

RUNNING = (1, 0, 0, 1)  # the version the test says is running


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def der_to_rs(der):
    """ECDSA-Sig-Value (SEQUENCE of two INTEGERs) to r||s, 32 bytes each."""
    assert der[0] == 0x30
    i = 2 if der[1] < 0x80 else 2 + (der[1] & 0x7F)
    out = b""
    for _ in range(2):
        assert der[i] == 0x02
        n = der[i + 1]
        value = der[i + 2:i + 2 + n].lstrip(b"\0")
        assert len(value) <= 32
        out += value.rjust(32, b"\0")
        i += 2 + n
    return out


class Keys:
    def __init__(self, folder):
        self.folder = folder

    def make(self, name):
        pem = os.path.join(self.folder, name + ".pem")
        run("openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", pem)
        der = subprocess.run(["openssl", "ec", "-in", pem, "-pubout", "-outform", "DER"],
                             check=True, capture_output=True).stdout
        # SubjectPublicKeyInfo ends with the uncompressed point 04||X||Y.
        assert der[-65] == 4
        return pem, der[-64:].hex()

    def sign(self, pem, data):
        path = os.path.join(self.folder, "signed.bin")
        with open(path, "wb") as f:
            f.write(data)
        der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", pem, path],
                             check=True, capture_output=True).stdout
        return der_to_rs(der).hex()


def make_certificate(folder, name, subject):
    key = os.path.join(folder, name + ".key")
    crt = os.path.join(folder, name + ".crt")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
        "-days", "30", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning")
    return key, crt


def sign_file(source, target, certificate):
    key, crt = certificate
    run("osslsigncode", "sign", "-certs", crt, "-key", key, "-n", "Vornak test", "-in", source,
        "-out", target)


def feed_text(version, installer, size, sha256, expires, extra=""):
    return ("vornak-update-feed 1\n"
            f"version {version}\n"
            f"installer {installer}\n"
            f"size {size}\n"
            f"sha256 {sha256}\n"
            f"expires {expires}\n" + extra)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    routes = {}  # path -> (how, bytes)

    def handle_error(self, request, client_address):
        pass  # the program under test hangs up on purpose


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        how, body = self.server.routes.get(self.path.split("?")[0], ("missing", b""))
        if how == "missing":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if how == "silent":  # takes the request and says nothing
            time.sleep(30)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if how in ("body", "trickle"):
            self.send_header("Content-Length", str(len(body)))
        else:  # "unsized": the length shows only as the connection ends
            self.send_header("Connection", "close")
        self.end_headers()
        try:
            if how == "trickle":  # one byte at a time, each well within the receive limit
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.2)
            else:
                self.wfile.write(body)
        except OSError:
            pass
        if how == "unsized":
            self.close_connection = True

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="vornak-update-")
    try:
        return serve_and_run(folder, args)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def serve_and_run(folder, args):
    keys = Keys(folder)
    carried, carried_xy = keys.make("carried")
    other, _ = keys.make("other")

    # Installers: the stand-in unsigned, and signed by two publishers of the
    # same name (so only the key tells them apart).
    unsigned = os.path.join(folder, "unsigned.exe")
    shutil.copyfile(args.installer, unsigned)
    ours = make_certificate(folder, "ours", "/CN=Vornak Test Publisher")
    theirs = make_certificate(folder, "theirs", "/CN=Vornak Test Publisher")
    another = make_certificate(folder, "another", "/CN=Another Publisher")
    signed_ours = os.path.join(folder, "signed-ours.exe")
    signed_theirs = os.path.join(folder, "signed-theirs.exe")
    signed_another = os.path.join(folder, "signed-another.exe")
    sign_file(unsigned, signed_ours, ours)
    sign_file(unsigned, signed_theirs, theirs)
    sign_file(unsigned, signed_another, another)
    # The running program whose signer an installer must share: a signed file
    # (the test program itself is unsigned).
    program_signed = os.path.join(folder, "program-signed.exe")
    sign_file(unsigned, program_signed, ours)

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    files = {"unsigned": read(unsigned), "ours": read(signed_ours), "theirs": read(signed_theirs),
             "another": read(signed_another)}
    # Signed by us, then one byte of its code changed: only its Authenticode
    # signature tells (the feed is made for these very bytes).
    tampered = bytearray(files["ours"])
    tampered[0x400] ^= 0xFF
    files["tampered"] = bytes(tampered)
    now = int(time.time())
    routes = {}
    cases = []

    def case(name, expect, accepted=False, installer="unsigned", version="1.0.0.2", href=None,
             size=None, sha=None, expires=None, signers=("carried",), tamper=False, extra="",
             feed_how="body", installer_how="body", program="unsigned"):
        body = files[installer]
        href = href if href is not None else f"{name}/setup.exe"
        text = feed_text(version, href, len(body) if size is None else size,
                         hashlib.sha256(body).hexdigest() if sha is None else sha,
                         now + 3600 if expires is None else expires, extra)
        signed = text.encode()
        for signer in signers:
            signature = keys.sign(carried if signer == "carried" else other, signed)
            if tamper:  # one bit of r changed
                signature = ("%x" % (int(signature[0], 16) ^ 1)) + signature[1:]
            text += f"signature {signature}\n"
        routes[f"/{name}.feed"] = (feed_how, text.encode())
        routes[f"/{name}/setup.exe"] = (installer_how, body)
        cases.append((name, "program-signed.exe" if program == "signed" else "",
                      "1" if accepted else "0", expect))

    n = len(files["unsigned"])
    other_sha = hashlib.sha256(b"another installer").hexdigest()
    big = "note " + "x" * 66000 + "\n"
    case("accepted", "", accepted=True)
    case("rotation", "", accepted=True, signers=("other", "carried"))
    case("address", "", accepted=True, href="/address/setup.exe?v=2#top")
    case("bad-signature", "no signature verifies", tamper=True)
    case("key-not-carried", "no signature verifies", signers=("other",))
    case("expired", "expired at", expires=now - 60)
    case("not-newer", "version 1.0.0.1 is not newer than 1.0.0.1", version="1.0.0.1")
    case("older", "version 0.9.0.0 is not newer than 1.0.0.1", version="0.9.0.0")
    case("size-short", f"size {n} bytes, the feed says {n + 1}", size=n + 1)
    case("size-long", f"larger than {n - 1} bytes", size=n - 1)
    case("size-long-unsized", f"larger than {n - 1} bytes", size=n - 1, installer_how="unsized")
    case("sha", "SHA-256 does not match", sha=other_sha)
    case("feed-too-big", "larger than 65536 bytes", extra=big)
    case("feed-too-big-unsized", "larger than 65536 bytes", extra=big, feed_how="unsized")
    case("feed-silent", "did not answer in time", feed_how="silent")
    case("feed-trickle", "not complete within", feed_how="trickle")
    case("installer-silent", "did not answer in time", installer_how="silent")
    case("installer-trickle", "not complete within", installer_how="trickle")
    case("file-address", "is not http or https", href="file:///C:/windows/notepad.exe")
    case("ftp-address", "is not http or https", href="ftp://127.0.0.1/setup.exe")
    case("signer-differs", "is another publisher", installer="another", program="signed")
    case("signer-tampered", "signature does not hold", installer="tampered", program="signed")
    case("signer-missing", "not signed, the launcher is", installer="unsigned", program="signed")
    case("signer-same", "", accepted=True, installer="ours", program="signed")
    case("launcher-unsigned", "", accepted=True, installer="theirs")
    case("twice", "\"version\" given twice", extra="version 1.0.0.3\n")
    case("absent", "server answered HTTP 404")
    del routes["/absent.feed"]

    with open(os.path.join(folder, "cases.tsv"), "w") as f:
        for row in cases:
            f.write("\t".join(row) + "\n")

    server = Server(("127.0.0.1", 0), Handler)
    server.routes = routes
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = dict(os.environ)
    env["VORNAK_UPDATE_BASE"] = "http://127.0.0.1:%d/" % server.server_address[1]
    env["VORNAK_UPDATE_KEY"] = carried_xy
    env["VORNAK_UPDATE_FIXTURES"] = "Z:" + folder.replace("/", "\\")
    env["VORNAK_UPDATE_CASES"] = env["VORNAK_UPDATE_FIXTURES"] + "\\cases.tsv"
    try:
        return subprocess.run(args.command, env=env).returncode
    finally:
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())

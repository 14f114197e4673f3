#!/usr/bin/python3
"""Writes the operator's apt repository, flat, into one folder to publish:

    apt_repo.py --deb FILE --out FOLDER --date DATE --origin NAME
                --keyring KEYRING --signing-key ID [--signing-key ID...]
                [--gpg GPG] [--gpgv GPGV] [--apt-ftparchive APT_FTPARCHIVE]

FOLDER gets the package, its index (Packages, Packages.gz) and the Release
file that binds the index, signed inline (InRelease) and detached
(Release.gpg) by each signing key from the caller's gpg keyring (GNUPGHOME).
Release's Date is DATE (the release's time). The folder is written beside
and put in place only once the signature verifies with KEYRING, the key the
package installs: a repository no player's apt would take is never written.
"""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def run(args, **kw):
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if res.returncode != 0:
        sys.exit("apt-repo: %s failed:\n%s" % (" ".join(args), res.stderr.decode(errors="replace")))
    return res.stdout


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--deb", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--date", required=True)
    p.add_argument("--origin", required=True)
    p.add_argument("--keyring", required=True)
    p.add_argument("--signing-key", action="append", required=True)
    p.add_argument("--gpg", default="gpg")
    p.add_argument("--gpgv", default="gpgv")
    p.add_argument("--apt-ftparchive", default="apt-ftparchive")
    a = p.parse_args()

    out = os.path.abspath(a.out)
    new = out + ".new"
    shutil.rmtree(new, ignore_errors=True)
    os.makedirs(new)
    shutil.copy2(a.deb, new)

    packages = run([a.apt_ftparchive, "packages", "."], cwd=new)
    with open(os.path.join(new, "Packages"), "wb") as f:
        f.write(packages)
    with open(os.path.join(new, "Packages.gz"), "wb") as f:
        f.write(gzip.compress(packages, 9, mtime=0))
    release = run([a.apt_ftparchive,
                   "-o", "APT::FTPArchive::Release::Origin=" + a.origin,
                   "-o", "APT::FTPArchive::Release::Label=" + a.origin,
                   "-o", "APT::FTPArchive::Release::Date=" + a.date,
                   "release", "."], cwd=new)
    with open(os.path.join(new, "Release"), "wb") as f:
        f.write(release)

    signers = [arg for key in a.signing_key for arg in ("--local-user", key)]
    gpg = [a.gpg, "--batch", "--yes"] + signers
    run(gpg + ["--clearsign", "--output", "InRelease", "Release"], cwd=new)
    run(gpg + ["--armor", "--detach-sign", "--output", "Release.gpg", "Release"], cwd=new)

    # What apt will do: the signatures checked against the package's key.
    with tempfile.TemporaryDirectory(prefix="apt-repo-") as home:
        for signed in (["InRelease"], ["Release.gpg", "Release"]):
            status = subprocess.run(
                [a.gpgv, "--homedir", home, "--status-fd", "1",
                 "--keyring", os.path.abspath(a.keyring)] + signed,
                cwd=new, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            if b"[GNUPG:] VALIDSIG " not in status:
                shutil.rmtree(new)
                sys.exit("apt-repo: %s is not signed by the key the package carries (the "
                         "brand's apt_key): players' apt would refuse the repository. Sign "
                         "with that key (VORNAK_APT_SIGNING_KEY), or ship the new key first."
                         % signed[0])

    shutil.rmtree(out, ignore_errors=True)
    os.rename(new, out)
    print("apt-repo: %s, signed by %s" % (out, ", ".join(a.signing_key)))


if __name__ == "__main__":
    main()

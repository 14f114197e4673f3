"""The page check catches what one page engine lacks: run on a small page
that uses a grid layout and an arrow function (IE 11 lacks both), a property
that WebKit lacks, and an overflow value of CSS 3 (which IE 11 lacks, though
the property itself is fine), it fails and names each by file, line and
feature."""

import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(HERE, "fixtures", "unsupported.html")

# Line of the fixture, and what the report says about it.
EXPECTED = [
    (5, 'feature "css-grid" is only partially supported by IE 11'),
    (6, 'feature "css-text-justify" is not supported by Safari 26'),
    (7, 'Unexpected value "clip" for property "overflow"'),
    (11, "ES2015 arrow function expressions are forbidden"),
]


class CheckTest(unittest.TestCase):
    def test_fails_naming_file_line_and_feature(self):
        res = subprocess.run(["bash", os.path.join(HERE, "check.sh"), os.path.relpath(os.path.dirname(FIXTURE), REPO)],
                             cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(res.returncode, 1, res.stdout)
        lines = res.stdout.splitlines()
        for line, feature in EXPECTED:
            with self.subTest(line=line):
                prefix = "%s:%d:" % (FIXTURE, line)
                self.assertTrue(any(l.startswith(prefix) and feature in l for l in lines),
                                "no %r at %s in:\n%s" % (feature, prefix, res.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)

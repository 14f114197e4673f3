"""Where a page puts its elements, measured by the same browser engine at the
launcher's view size: prints one JSON object {id: [x, y, width, height]} in
view pixels.

    python3 layout_probe.py URL WIDTH HEIGHT id [id ...] [frame/id ...]

"frame/id" names an element inside the page's first frame (same origin); its
rectangle is given in the top page's pixels. Scrolling is turned off as the
launcher turns it off, so the layout is the one the launcher shows.
"""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SCRIPT = """
(function (ids) {
  var de = document.documentElement;
  de.style.overflow = 'hidden';
  if (document.body) document.body.style.overflow = 'hidden';
  var frame = document.querySelector('iframe');
  var out = {};
  ids.forEach(function (id) {
    var inFrame = id.indexOf('frame/') === 0;
    var doc = inFrame ? (frame && frame.contentDocument) : document;
    var el = doc && doc.getElementById(inFrame ? id.slice(6) : id);
    if (!el) return;
    var r = el.getBoundingClientRect();
    var dx = 0, dy = 0;
    if (inFrame) {
      var f = frame.getBoundingClientRect();
      dx = f.left + frame.clientLeft; dy = f.top + frame.clientTop;
    }
    out[id] = [Math.round(r.left + dx), Math.round(r.top + dy),
               Math.round(r.width), Math.round(r.height)];
  });
  return JSON.stringify(out);
})(%s)
"""


def main():
    url, width, height, ids = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    window = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    view.get_settings().set_hardware_acceleration_policy(
        WebKit2.HardwareAccelerationPolicy.NEVER)
    view.set_size_request(width, height)
    window.add(view)
    window.show_all()
    result = {"error": "timed out"}

    def measured(v, res):
        try:
            value = v.evaluate_javascript_finish(res)
            result.clear()
            result.update(json.loads(value.to_string()))
        except Exception as e:  # the page did not load or the script failed
            result["error"] = str(e)
        Gtk.main_quit()

    def loaded(v, event):
        if event == WebKit2.LoadEvent.FINISHED:
            # Let the frame's document finish too.
            GLib.timeout_add(500, lambda: (v.evaluate_javascript(
                SCRIPT % json.dumps(ids), -1, None, None, None, measured), False)[1])

    view.connect("load-changed", loaded)
    view.load_uri(url)
    GLib.timeout_add_seconds(30, Gtk.main_quit)
    Gtk.main()
    print(json.dumps(result))
    return 0 if "error" not in result else 1


if __name__ == "__main__":
    sys.exit(main())

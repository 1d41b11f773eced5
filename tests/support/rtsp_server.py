#!/usr/bin/python3
# A real RTSP server on loopback for the stream tests (GStreamer's RTSP server through
# PyGObject; scripts/install-deps.sh installs it). The test starts it itself and stops it.
#
# Usage (run it with /usr/bin/python3: python3-gi belongs to the system's Python):
#   /usr/bin/python3 tests/support/rtsp_server.py [--file MOUNT=PATH]... [--live MOUNT[:OPTIONS]]...
#       [--host 127.0.0.1] [--port 0]
#   --file /rec=/tmp/x/rec.mp4   serves an MP4 (or MOV/MKV) file holding H.264, from its start for
#                                each client (one pipeline per client), RTP H.264 payload. The
#                                stream ends (RTCP BYE) at the file's end.
#   --live /live                 a live encoder: videotestsrc ! x264enc ! rtph264pay, one pipeline
#                                shared by all clients (a second client joins in mid group).
#       OPTIONS, comma separated key=value: width (640), height (360), fps (25), gop (frames
#       between keyframes, 50), kbps (1500), shared (1; 0 gives each client its own encoder).
#   --port 0 (default) takes a free port; the server binds before it tells it, so there is no race.
# Once it listens it prints one line "READY <port>" on stdout (flushed) and then serves until it
# is killed (SIGTERM, SIGKILL) or its standard input closes. Tests freeze it with SIGSTOP to play a
# peer that stops answering, and resume it with SIGCONT.
# URLs: rtsp://127.0.0.1:<port><MOUNT>; RTSP over TCP, over UDP and tunnelled over HTTP (same port).
import argparse
import os
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def parse_live(text):
    mount, _, opts = text.partition(":")
    cfg = {"width": 640, "height": 360, "fps": 25, "gop": 50, "kbps": 1500, "shared": 1}
    for item in filter(None, opts.split(",")):
        key, _, value = item.partition("=")
        if key not in cfg:
            raise SystemExit("rtsp_server: unknown live option " + key)
        cfg[key] = int(value)
    return mount, cfg


def file_launch(path):
    demux = "matroskademux" if path.lower().endswith((".mkv", ".webm")) else "qtdemux"
    loc = path.replace("\\", "\\\\").replace('"', '\\"')
    return (f'( filesrc location="{loc}" ! {demux} ! h264parse config-interval=-1 '
            f'! rtph264pay name=pay0 pt=96 config-interval=-1 )')


def live_launch(cfg):
    return ("( videotestsrc is-live=true pattern=ball ! "
            f"video/x-raw,width={cfg['width']},height={cfg['height']},framerate={cfg['fps']}/1 ! "
            f"x264enc tune=zerolatency speed-preset=ultrafast bitrate={cfg['kbps']} "
            f"key-int-max={cfg['gop']} ! video/x-h264,profile=baseline ! "
            "h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 config-interval=-1 )")


def main():
    ap = argparse.ArgumentParser(description="RTSP test server on loopback")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--file", action="append", default=[], metavar="MOUNT=PATH")
    ap.add_argument("--live", action="append", default=[], metavar="MOUNT[:OPTIONS]")
    args = ap.parse_args()
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        raise SystemExit("rtsp_server: loopback only")

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.host)
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    for item in args.file:
        mount, _, path = item.partition("=")
        if not mount.startswith("/") or not os.path.isfile(path):
            raise SystemExit("rtsp_server: bad --file " + item)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(file_launch(path))
        factory.set_shared(False)
        mounts.add_factory(mount, factory)
    for item in args.live:
        mount, cfg = parse_live(item)
        if not mount.startswith("/"):
            raise SystemExit("rtsp_server: bad --live " + item)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(live_launch(cfg))
        factory.set_shared(bool(cfg["shared"]))
        mounts.add_factory(mount, factory)
    if not args.file and not args.live:
        raise SystemExit("rtsp_server: nothing to serve (--file or --live)")

    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        raise SystemExit("rtsp_server: cannot listen on %s:%d" % (args.host, args.port))

    # The test going away (its end of our standard input closes) ends the server too.
    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        except (OSError, ValueError):
            pass
        GLib.idle_add(loop.quit)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("READY %d" % server.get_bound_port(), flush=True)
    loop.run()


if __name__ == "__main__":
    main()

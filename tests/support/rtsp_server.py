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
#   --file /rec:h265+pcma=PATH   the same with the file's video and audio named: video h264 (the
#                                default), h265 or jpeg (MJPEG: GStreamer's JPEG encoder again);
#                                audio pcma, pcmu or aac (20 ms packets of G.711, as cameras
#                                send them), or l16 (16-bit linear PCM from the file's PCM).
#   --live /live                 a live encoder: videotestsrc ! x264enc ! rtph264pay, one pipeline
#                                shared by all clients (a second client joins in mid group).
#       OPTIONS, comma separated key=value: width (640), height (360), fps (25), gop (frames
#       between keyframes, 50), kbps (1500), shared (1; 0 gives each client its own encoder),
#       bframes (0; B-frames of the encoder), codec (h264, or h265 for x265enc), frames (an MKV
#       file of MJPEG frames the encoder takes in real time instead of the test pattern, so that
#       the pictures carry the fixture's frame numbers).
#   --auth USER:PASSWORD         every mount asks for these credentials (Basic); the password may
#                                hold any character but a newline.
#   --slow-answer MS             the server holds back its first answer to each new connection
#                                for MS milliseconds (a recorder slow to answer).
#   --hold-play MS               after the first PLAY of each media the server sends none of its
#                                packets for MS milliseconds (a camera that starts its encoder on
#                                PLAY); the answers are not delayed. What the pipeline makes
#                                meanwhile is dropped in whole access units, and a live encoder is
#                                asked for a keyframe when the hold ends.
#   --tcp-only MOUNT             that mount offers RTSP over TCP only (a client asking for UDP is
#                                refused with 461 Unsupported transport).
#   --port 0 (default) takes a free port; the server binds before it tells it, so there is no race.
#   --check                      serves nothing: prints the GStreamer elements that the mounts named
#                                (or, without mounts, any mount) need and that are not installed,
#                                one "ELEMENT MOUNT" a line, and exits 0; files need not exist.
# Once it listens it prints one line "READY <port>" on stdout (flushed) and then serves until it
# is killed (SIGTERM, SIGKILL) or its standard input closes. Tests freeze it with SIGSTOP to play a
# peer that stops answering, and resume it with SIGCONT.
# URLs: rtsp://127.0.0.1:<port><MOUNT>; RTSP over TCP, over UDP and tunnelled over HTTP (same port).
import argparse
import os
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstVideo", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer, GstVideo  # noqa: E402


STRING_OPTIONS = ("codec", "frames")


def parse_live(text):
    mount, _, opts = text.partition(":")
    cfg = {"width": 640, "height": 360, "fps": 25, "gop": 50, "kbps": 1500, "shared": 1, "bframes": 0,
           "codec": "h264", "frames": ""}
    for item in filter(None, opts.split(",")):
        key, _, value = item.partition("=")
        if key not in cfg:
            raise SystemExit("rtsp_server: unknown live option " + key)
        cfg[key] = value if key in STRING_OPTIONS else int(value)
    if cfg["codec"] not in ("h264", "h265"):
        raise SystemExit("rtsp_server: unknown live codec " + cfg["codec"])
    return mount, cfg


def quoted(path):
    return path.replace("\\", "\\\\").replace('"', '\\"')


VIDEO_PAY = {
    "h264": "h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 config-interval=-1",
    "h265": "h265parse config-interval=-1 ! rtph265pay name=pay0 pt=96 config-interval=-1",
    # RTP's JPEG payload has no room for Huffman tables and assumes the standard ones, which a
    # camera's encoder uses and FFmpeg's does not (it optimises them): encoded again here.
    "jpeg": "jpegdec ! jpegenc ! rtpjpegpay name=pay0 pt=26",
}
AUDIO_PAY = {
    "pcma": "rtppcmapay name=pay1 pt=8 min-ptime=20000000 max-ptime=20000000",
    "pcmu": "rtppcmupay name=pay1 pt=0 min-ptime=20000000 max-ptime=20000000",
    "aac": "aacparse ! rtpmp4gpay name=pay1 pt=97",
    "l16": "audioconvert ! rtpL16pay name=pay1 pt=98",
}


def file_launch(path, video="h264", audio=""):
    demux = "matroskademux" if path.lower().endswith((".mkv", ".webm")) else "qtdemux"
    if (video != "none" and video not in VIDEO_PAY) or (audio and audio not in AUDIO_PAY) or \
            (video == "none" and not audio):
        raise SystemExit("rtsp_server: unknown codecs %s+%s" % (video, audio))
    text = f'( filesrc location="{quoted(path)}" ! {demux} name=d'
    if video != "none":
        text += f" d.video_0 ! queue ! {VIDEO_PAY[video]}"
    if audio:   # without video the sound is the session's only stream
        text += f" d.audio_0 ! queue ! {AUDIO_PAY[audio].replace('pay1', 'pay0' if video == 'none' else 'pay1')}"
    return text + " )"


def live_launch(cfg):
    size = f"width={cfg['width']},height={cfg['height']},framerate={cfg['fps']}/1"
    if cfg["frames"]:
        # The fixture's frames, decoded and paced by the pipeline's clock: a live encoder's
        # output over pictures whose numbers the test reads back.
        source = (f'filesrc location="{quoted(cfg["frames"])}" ! matroskademux ! jpegdec ! videoconvert ! '
                  f"videoscale ! videorate ! video/x-raw,format=I420,{size}")
    else:
        source = f"videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,{size}"
    if cfg["codec"] == "h265":
        encode = (f"x265enc speed-preset=ultrafast bitrate={cfg['kbps']} key-int-max={cfg['gop']} "
                  f'option-string="bframes={cfg["bframes"]}:b-adapt=0:open-gop=0" ! video/x-h265 ! '
                  "h265parse config-interval=-1 ! rtph265pay name=pay0 pt=96 config-interval=-1")
    elif cfg["bframes"] > 0:
        # zerolatency and the baseline profile both leave B-frames out.
        encode = (f"x264enc speed-preset=ultrafast bitrate={cfg['kbps']} key-int-max={cfg['gop']} "
                  f"bframes={cfg['bframes']} b-adapt=false ! video/x-h264,profile=main ! "
                  "h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 config-interval=-1")
    else:
        encode = (f"x264enc tune=zerolatency speed-preset=ultrafast bitrate={cfg['kbps']} "
                  f"key-int-max={cfg['gop']} ! video/x-h264,profile=baseline ! "
                  "h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 config-interval=-1")
    return f"( {source} ! {encode} )"


def launch_elements(text):
    """The element factories a launch line names (not its pads, properties or caps)."""
    names = []
    for part in text.replace("(", "!").replace(")", "!").split("!"):
        words = part.split()
        if words and "=" not in words[0] and "/" not in words[0] and "." not in words[0]:
            names.append(words[0])
    return names


def every_launch():
    """A launch line of every kind of mount, for a check without mounts."""
    yield "--file (MP4)", file_launch("x.mp4")
    for video in VIDEO_PAY:
        yield "--file :" + video, file_launch("x.mkv", video)
    for audio in AUDIO_PAY:
        yield "--file :h264+" + audio, file_launch("x.mkv", "h264", audio)
    for opts in ("", "bframes=2", "codec=h265", "frames=x.mkv"):
        yield "--live :" + opts, live_launch(parse_live("/live:" + opts)[1])


def check(launches):
    Gst.init(None)
    seen = set()
    for what, text in launches:
        for name in launch_elements(text):
            if name not in seen and Gst.ElementFactory.find(name) is None:
                print(name, what)
            seen.add(name)
    sys.stdout.flush()


def is_rtcp(buf):
    head = buf.extract_dup(0, 2) if buf is not None and buf.get_size() >= 2 else b""
    return len(head) == 2 and 200 <= head[1] <= 204


def hold_after_play(server, factories, hold_ms):
    """Drops each media's RTP for hold_ms after its first PLAY.

    Held at the senders' sinks, behind the point where the server keeps the buffer that prerolled a
    live media (which it would send at once on the PLAY)."""
    held = {}   # media -> {"until": monotonic end of its hold, None before its first PLAY}

    def configure(_factory, media):
        state = {"until": None, "asked": False}
        held[media] = state
        media.connect("unprepared", lambda m: held.pop(m, None))
        element = media.get_element()
        pays = []
        for n in range(8):
            pay = element.get_by_name("pay%d" % n)
            if pay is None:
                break
            pays.append(pay.get_static_pad("sink"))

        def probe(_pad, info):
            buf = info.get_buffer()
            if buf is None and info.get_buffer_list() is not None and info.get_buffer_list().length() > 0:
                buf = info.get_buffer_list().get(0)
            if is_rtcp(buf):
                return Gst.PadProbeReturn.OK
            until = state["until"]
            if until is None or time.monotonic() < until:
                return Gst.PadProbeReturn.DROP
            if not state["asked"]:
                state["asked"] = True
                for pad in pays:
                    pad.push_event(GstVideo.video_event_new_upstream_force_key_unit(Gst.CLOCK_TIME_NONE, True, 0))
            return Gst.PadProbeReturn.OK

        def added(_bin, _sub_bin, child):
            factory = child.get_factory()
            if factory is not None and factory.get_name() in ("appsink", "multiudpsink"):
                child.get_static_pad("sink").add_probe(Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, probe)

        element.get_parent().connect("deep-element-added", added)

    def pre_play(_client, ctx):
        state = held.get(ctx.media)
        if state is not None and state["until"] is None:
            state["until"] = time.monotonic() + hold_ms / 1000.0
        return GstRtsp.RTSPStatusCode.OK

    for factory in factories.values():
        factory.connect("media-configure", configure)
    server.connect("client-connected", lambda _server, client: client.connect("pre-play-request", pre_play))


def main():
    ap = argparse.ArgumentParser(description="RTSP test server on loopback")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--file", action="append", default=[], metavar="MOUNT=PATH")
    ap.add_argument("--live", action="append", default=[], metavar="MOUNT[:OPTIONS]")
    ap.add_argument("--tcp-only", action="append", default=[], metavar="MOUNT")
    ap.add_argument("--auth", default="", metavar="USER:PASSWORD")
    ap.add_argument("--slow-answer", type=int, default=0, metavar="MS")
    ap.add_argument("--hold-play", type=int, default=0, metavar="MS")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        raise SystemExit("rtsp_server: loopback only")
    if args.check:
        launches = []
        for item in args.file:
            mount, _, path = item.partition("=")
            mount, _, codecs = mount.partition(":")
            video, _, audio = codecs.partition("+")
            launches.append((mount, file_launch(path, video or "h264", audio)))
        for item in args.live:
            mount, cfg = parse_live(item)
            launches.append((mount, live_launch(cfg)))
        check(launches or list(every_launch()))
        return

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.host)
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    factories = {}
    for item in args.file:
        mount, _, path = item.partition("=")
        mount, _, codecs = mount.partition(":")
        video, _, audio = codecs.partition("+")
        if not mount.startswith("/") or not os.path.isfile(path):
            raise SystemExit("rtsp_server: bad --file " + item)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(file_launch(path, video or "h264", audio))
        factory.set_shared(False)
        mounts.add_factory(mount, factory)
        factories[mount] = factory
    for item in args.live:
        mount, cfg = parse_live(item)
        if not mount.startswith("/"):
            raise SystemExit("rtsp_server: bad --live " + item)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(live_launch(cfg))
        factory.set_shared(bool(cfg["shared"]))
        mounts.add_factory(mount, factory)
        factories[mount] = factory
    for mount in args.tcp_only:
        factory = factories.get(mount)
        if factory is None:
            raise SystemExit("rtsp_server: --tcp-only names no mount " + mount)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
    if args.auth:
        user, _, password = args.auth.partition(":")
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "viewer")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
        server.set_auth(auth)
        for factory in factories.values():
            factory.add_role_from_structure(Gst.Structure.from_string(
                "viewer, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])
    if args.slow_answer > 0:
        def hold_back(_server, _client):
            time.sleep(args.slow_answer / 1000.0)   # the main loop answers nobody meanwhile
        server.connect("client-connected", hold_back)
    if args.hold_play > 0:
        hold_after_play(server, factories, args.hold_play)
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

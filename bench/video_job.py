"""Called by video_job.sh. A video job as the user runs it: klarvo is running and the clip's card was
analysed when it was dropped; the job is timed from its run_job call to its answer, beside the same
ffmpeg command run bare, in pairs that alternate on the shared machine."""
import json
import statistics
import subprocess
import sys
import time

bridge, work, rounds_short, rounds_long = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
ARGS = ("-c:v libx264 -crf 20 -preset medium -profile:v main -pix_fmt yuv420p -movflags +faststart "
        "-c:a aac -b:a 192k").split()


class Bridge:
    def __init__(self):
        self.process = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        while True:
            message = json.loads(self.process.stdout.readline())
            if message.get("id") == self.next_id:
                return message

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def make_clip(path, size, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path], check=True)


def timed(run):
    start = time.monotonic()
    run()
    return time.monotonic() - start


def bench_case(name, size, seconds, rounds):
    clip = f"{work}/{name}.mp4"
    make_clip(clip, size, seconds)
    bare_cmd = ["ffmpeg", "-y", "-hide_banner", "-nostats", "-progress", "pipe:1", "-i", clip, *ARGS,
                f"{work}/{name}-bare.mp4"]
    run_bare = lambda: subprocess.run(bare_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    check_cmd = ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration,width,height,nb_frames:"
                 "format=duration", "-of", "json", f"{work}/{name}-bare.mp4"]
    session = Bridge()
    time.sleep(0.2)  # a file changed a moment ago is probed afresh; one dropped is seldom that new
    session.call("analyze_path", {"path": clip})

    def run_klarvo():
        answer = session.call("run_job", {"req": {"job_id": name, "path": clip, "preset_id": "video_h264_mp4"}})
        if not answer.get("ok", {}).get("ok"):
            raise SystemExit(f"the job failed: {answer}")

    run_bare()
    run_klarvo()  # warm-up of both
    pairs = [(timed(run_klarvo), timed(run_bare)) for _ in range(rounds)]
    session.close()
    checks = [timed(lambda: subprocess.run(check_cmd, stdout=subprocess.DEVNULL, check=True)) for _ in range(10)]

    k = statistics.mean(p[0] for p in pairs)
    f = statistics.mean(p[1] for p in pairs)
    check = statistics.median(checks)
    print(f"video job {name}, {rounds} pairs: klarvo {k:.3f} s, bare ffmpeg {f:.3f} s, "
          f"median pair ratio {statistics.median(p[0] / p[1] for p in pairs):.4f}, "
          f"klarvo's own time {k - f:+.3f} s a job")
    print(f"  the output is checked inside klarvo; an ffprobe of it would take {check * 1000:.1f} ms more: "
          f"encode with such a check / without {(f + check) / f:.4f}")


bench_case("360p-2s", "640x360", 2, rounds_short)
bench_case("1080p-10s", "1920x1080", 10, rounds_long)

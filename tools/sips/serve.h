#pragma once
// klarvo-sips as a server of its own runs. Started once with `--serve`, it has its libraries loaded
// and libvips started; each run klarvo asks for is a child forked from it, which goes on exactly as
// a fresh klarvo-sips would with the run's arguments and streams. A start costs more than converting
// a photo; a fork costs a millisecond.
//
// Standard input is a sequenced-packet socket to klarvo. Each message is one packet:
//   klarvo → server  "R" working-folder NUL argv[0] NUL argv[1] NUL …, with the run's standard
//                    input, output and error attached as three descriptors;
//                    "L" steps NUL, then what "R" carries: a run that many steps below the
//                    server's scheduling priority (nice(1)'s steps);
//                    "K" pid " " signal: signal that run's process group, if it has not been reaped
//   server → klarvo  "P" pid: the run started (one answer per "R" or "L", in order), or "E" errno: it did not;
//                    "X" pid " " wait-status: the run ended and was reaped.
// The children end with the server, and the server ends with its runs when klarvo closes the socket,
// which the system does when klarvo ends in any way. A server a minute without runs ends by itself.
// A run has the environment the server started with.
namespace sips {

using RunOne = int (*)(int argc, char** argv);

// Serves until the socket closes; answers the exit status of the server.
int serve(int channel, RunOne run_one);

}  // namespace sips

#!/usr/bin/python3
"""Serves a folder over HTTP on the loopback address alone, as a static web
server serves an apt repository, for the stations' check (check-apt.sh):

  serve.py FOLDER PORT_FILE

binds 127.0.0.1 on a port that is free, writes the port to PORT_FILE once
it takes connections, and serves until it is ended, or until the process
that started it ends, however it ends. Each request is logged on standard
error.
"""

import ctypes
import functools
import http.server
import os
import signal
import sys

PR_SET_PDEATHSIG = 1


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))
        sys.stderr.flush()


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 3 or not os.path.isdir(argv[1]):
        print("serve: usage: serve.py FOLDER PORT_FILE", file=sys.stderr)
        return 2
    folder, port_file = argv[1], argv[2]
    # Ends with the shell that started it, also when that is killed.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if os.getppid() == 1:
        return 1
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    with open(port_file + ".new", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(port_file + ".new", port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

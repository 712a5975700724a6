"""What every test of the module may take for granted."""

import signal

# The tests that interrupt a child expect Ctrl-C to reach it as a terminal sends it. A
# runner started in the background by a script ignores SIGINT, and every child would
# inherit that (Python then installs no KeyboardInterrupt): the children get the default.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

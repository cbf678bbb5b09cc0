"""What the Python tests share: a free loopback port for a server of their
own, and a wait for a server to come up."""

import socket
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds=20):
    """Whether condition() comes true within `seconds`, asked every 50 ms."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if condition():
            return True
        time.sleep(0.05)
    return False

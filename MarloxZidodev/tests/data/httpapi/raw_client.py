#!/usr/bin/env python3
"""Raw-socket clients of the loopback HTTP API, for what curl cannot send.

Usage: raw_client.py <port> <token> <scenario> [argument]. Prints one JSON object.
"""
import json
import socket
import sys
import time

HOST = "127.0.0.1"


def connect(port):
    s = socket.create_connection((HOST, port), timeout=30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_all(s):
    chunks = []
    while True:
        try:
            data = s.recv(65536)
        except ConnectionResetError:
            break
        if not data:
            break
        chunks.append(data)
    return b"".join(chunks)


def parse(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("ascii", "replace").split("\r\n")
    status = int(lines[0].split(" ")[1]) if lines and lines[0].startswith("HTTP/1.1 ") else 0
    return {"status": status, "statusLine": lines[0] if lines else "", "headers": lines[1:],
            "body": body.decode("utf-8", "replace"), "bytes": len(raw)}


def status_request(token):
    return f"GET /status HTTP/1.1\r\nHost: {HOST}\r\nAuthorization: Bearer {token}\r\n\r\n".encode()


def split(port, token, _):
    # The request in three packets, the header end itself cut in two.
    s = connect(port)
    request = status_request(token)
    for part in (request[:10], request[10:-3], request[-3:]):
        s.sendall(part)
        time.sleep(0.2)
    return parse(read_all(s))


def half_close(port, token, _):
    # Half a request, then the write side closed: the answer still arrives.
    s = connect(port)
    s.sendall(status_request(token)[:-4])
    s.shutdown(socket.SHUT_WR)
    return parse(read_all(s))


def complete_then_half_close(port, token, _):
    s = connect(port)
    s.sendall(status_request(token))
    s.shutdown(socket.SHUT_WR)
    return parse(read_all(s))


def two_lengths(port, token, _):
    s = connect(port)
    s.sendall(f"POST /command/reset HTTP/1.1\r\nHost: {HOST}\r\nAuthorization: Bearer {token}\r\n"
              "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x".encode())
    return parse(read_all(s))


def exact_size(port, token, size):
    # A whole request of exactly `size` bytes: head, then a JSON object padded with spaces.
    size = int(size)
    head = (f"POST /command/reset?type=sources HTTP/1.1\r\nHost: {HOST}\r\nAuthorization: Bearer {token}\r\n"
            "Content-Length: {:07d}\r\n\r\n")
    body_length = size - len(head.format(0).encode())
    request = head.format(body_length).encode() + b"{}" + b" " * (body_length - 2)
    assert len(request) == size
    s = connect(port)
    s.sendall(request)
    return parse(read_all(s))


def trickle(port, token, _):
    # One byte at a time, 5 ms apart; reports the time and this client's own CPU.
    s = connect(port)
    request = status_request(token)
    started = time.monotonic()
    for i in range(len(request)):
        s.send(request[i:i + 1])
        time.sleep(0.005)
    result = parse(read_all(s))
    result["seconds"] = time.monotonic() - started
    result["sentBytes"] = len(request)
    return result


def seventeen(port, token, _):
    # 16 idle connections fill the server; the 17th is closed unanswered; once one idle
    # connection goes, a new one is answered; the idle ones are closed by the read deadline.
    idle = [connect(port) for _ in range(16)]
    time.sleep(0.3)
    extra = connect(port)
    extra.settimeout(5)
    try:
        extra_answer = read_all(extra)
        extra_closed = True
    except socket.timeout:
        extra_answer, extra_closed = b"", False
    idle.pop().close()
    time.sleep(0.3)
    fresh = connect(port)
    fresh.sendall(status_request(token))
    fresh_answer = parse(read_all(fresh))
    deadline_answers = []
    started = time.monotonic()
    for s in idle:
        s.settimeout(20)
        try:
            deadline_answers.append(len(read_all(s)))
        except socket.timeout:
            deadline_answers.append(-1)
    return {"extraClosed": extra_closed, "extraBytes": len(extra_answer), "fresh": fresh_answer,
            "idleBytes": deadline_answers, "idleSeconds": time.monotonic() - started}


SCENARIOS = {"split": split, "half-close": half_close, "complete-then-half-close": complete_then_half_close,
             "two-lengths": two_lengths, "exact-size": exact_size, "trickle": trickle, "seventeen": seventeen}

if __name__ == "__main__":
    port, token, scenario = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    argument = sys.argv[4] if len(sys.argv) > 4 else None
    print(json.dumps(SCENARIOS[scenario](port, token, argument)))

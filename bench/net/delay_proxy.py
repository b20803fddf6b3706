#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that delays every byte by half a round trip in each
direction (no bandwidth limit), in front of a server on 127.0.0.1.

usage: delay_proxy.py TARGET_PORT ROUND_TRIP_MS
Prints "PID PORT" once listening; runs until SIGTERM.
"""
import asyncio
import os
import signal
import socket
import sys


async def pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                try:
                    writer.write_eof()
                except (OSError, RuntimeError):
                    pass
                return
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(send())
    try:
        while True:
            data = await reader.read(1 << 16)
            queue.put_nowait((loop.time() + delay, data or None))
            if not data:
                break
        await sender
    except (ConnectionError, OSError):
        sender.cancel()
    finally:
        writer.close()


async def main():
    target = int(sys.argv[1])
    delay = float(sys.argv[2]) / 2000.0

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        except OSError:
            client_writer.close()
            return
        for w in (client_writer, server_writer):
            sock = w.get_extra_info("socket")
            if sock is not None:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", 0, backlog=1024)
    port = server.sockets[0].getsockname()[1]
    print(os.getpid(), port, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))  # connections die with the process
    async with server:
        await server.serve_forever()


asyncio.run(main())

#!/usr/bin/python3
"""A misbehaving mail server for client tests: asyncio on a free port of 127.0.0.1.

Usage: scripted_peer.py FOLDER

FOLDER/script.json is a list of steps, played to every connection in order:
  ["send", TEXT]                  write TEXT
  ["read"]                        wait for the client's next line
  ["repeat", TEXT, SECONDS, N]    write TEXT N times, SECONDS apart (N < 0: until the client leaves)
  ["wait"]                        keep the connection until the client closes it
The connection is closed after the last step, or as soon as the client closes it.

The peer writes FOLDER/port, the port it listens on, once it accepts connections.
"""

import asyncio
import json
import os
import sys


class Connection:
    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer
        self.lines = asyncio.Queue()
        self.gone = asyncio.Event()

    async def listen(self):
        try:
            while True:
                line = await self.reader.readline()
                if not line:
                    break
                await self.lines.put(line)
        except (ConnectionError, OSError):
            pass
        self.gone.set()

    async def send(self, text):
        if self.gone.is_set():
            return False
        data = text.encode("latin-1")
        try:
            self.writer.write(data)
            await self.writer.drain()
        except (ConnectionError, OSError):
            self.gone.set()
            return False
        return True

    async def read(self):
        getter = asyncio.ensure_future(self.lines.get())
        leaving = asyncio.ensure_future(self.gone.wait())
        done, pending = await asyncio.wait({getter, leaving}, return_when=asyncio.FIRST_COMPLETED)
        for task in pending:
            task.cancel()
        return getter in done

    async def repeat(self, text, seconds, count):
        done = 0
        while count < 0 or done < count:
            if not await self.send(text):
                return False
            done += 1
            if seconds > 0:
                try:
                    await asyncio.wait_for(self.gone.wait(), seconds)
                    return False
                except asyncio.TimeoutError:
                    pass
        return True


async def play(steps, reader, writer):
    connection = Connection(reader, writer)
    listener = asyncio.ensure_future(connection.listen())
    for step in steps:
        kind = step[0]
        if kind == "send":
            going = await connection.send(step[1])
        elif kind == "read":
            going = await connection.read()
        elif kind == "repeat":
            going = await connection.repeat(step[1], float(step[2]), int(step[3]))
        elif kind == "wait":
            await connection.gone.wait()
            going = False
        else:
            raise ValueError("unknown step " + kind)
        if not going:
            break
    writer.close()
    listener.cancel()


async def serve(folder):
    with open(os.path.join(folder, "script.json"), encoding="utf-8") as source:
        steps = json.load(source)
    server = await asyncio.start_server(lambda r, w: play(steps, r, w), host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(folder, "port.tmp"), "w", encoding="utf-8") as port_file:
        port_file.write(str(port))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(serve(sys.argv[1]))

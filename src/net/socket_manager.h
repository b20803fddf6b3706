// SocketManager: the one framed TCP connection to the game server.
//
// A static class. A background worker thread (started by init) connects,
// receives, cuts the byte stream into frames and sends the frames that scripts
// queued; the main thread exchanges frames with it through two lock-free
// single-producer single-consumer rings and learns of connects and losses in
// update, which is the only place that calls the callbacks. A full receive
// ring holds the worker back rather than losing frames: it stops reading and
// TCP slows the server until update has taken frames out; update in turn
// takes a bounded share per call, so a fast server cannot hold up the frame.
//
// Wire format. Server to client: a 2-byte little-endian L, then L + 1 payload
// bytes (a frame is L + 3 bytes, at most 32768). Client to server: one byte
// holding the number of bytes after the 2-byte header, byte 1 of the send
// buffer as the caller left it, then the rest of the frame (2 to 256 bytes).
//
// Thread safety: every member is for the main thread only (the thread that
// calls init and update), except threadRun, which only the worker runs. The
// callback fields and the table sink are read and called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/core/status.h"

namespace net {

// Misuse of the socket client (a bad send length, a full send queue, connect
// while connected, threadRun outside the worker, a broken ring invariant).
// The script binding turns it into a script error in the calling script.
class SocketError : public engine::Error {
 public:
  using engine::Error::Error;
};

class SocketManager {
 public:
  // The fixed-slot ring the two threads exchange frames through (socket_queue.h).
  class Queue;

  // Receives each incoming payload: `length` bytes at `bytes`, valid only
  // during the call. The binding writes them into the script table at keys
  // 1..length with raw sets.
  using TableSink = std::function<void(const std::uint8_t* bytes, int length)>;

  SocketManager() = delete;

  // Invoked by update after a connection is made. Unset: nothing is called.
  static inline std::function<void()> onConnect;
  // Invoked by update after the connection was lost or a connect attempt
  // failed (never after close). Unset: nothing is called.
  static inline std::function<void()> onDisconnect;
  // Invoked by update once per incoming frame with its payload length, after
  // the payload went to the sink. Unset: the frame is delivered to the sink only.
  static inline std::function<void(int length)> onRecv;

  // Sets the host whose first looked-up address chooses IPv4 or IPv6 sockets
  // for connects to host names (default "localhost"); an address literal
  // always gets a socket of its own family. Takes effect at the next init.
  static void SetProbeHost(std::string host);

  // Creates the send ring (64 slots of 256 bytes) and the receive ring (128
  // slots of 32768 bytes) and starts the worker. A worker that still runs is
  // stopped and waited for first (its socket is closed, no callback follows).
  static void init();

  // Sets the sink that receives incoming payloads; an empty function unsets it.
  // Frames that arrive while no sink is set are logged and dropped.
  static void setup(TableSink writeToTable);

  // Posts a connect to `host` (a name or an address text) and `port`; the
  // worker closes any old socket first and then connects. The outcome arrives
  // as onConnect or onDisconnect through update.
  // Throws SocketError when the port is outside 1..65535, or when a
  // connection is pending announcement, running, or lost and not yet
  // announced (a connection pending announcement or running is closed
  // silently all the same; a lost one is still announced).
  static void connect(const std::string& host, int port);

  // Closes the connection (or withdraws the one being made) without a
  // disconnect callback. A connect posted and not yet taken up by the worker
  // is not withdrawn.
  static void close();

  // The 256-byte send buffer that callers fill before send. It lives for the
  // process and never moves, so the binding may expose it as a shared array.
  static std::span<std::uint8_t> getBufSend();

  // Queues bytes 0..bufSendLen-1 of the send buffer as one frame (byte 0 is
  // replaced by bufSendLen - 2). Does nothing when there is no socket.
  // Throws SocketError, queueing nothing, when the send queue is full (63
  // frames pending) or bufSendLen is outside 2..256.
  static void send(int bufSendLen);

  // Main-thread pump: announces a new connection (dropping frames that came
  // before it), hands received frames to the sink and onRecv in arrival order,
  // and announces a loss after delivering the frames the lost connection had
  // already received. One call hands over at most the frames that were waiting
  // when it began, and stops after about 4 ms of callbacks (having handed over
  // at least one); the rest wait for the next call. Exceptions thrown by
  // callbacks are logged and delivery goes on.
  static void update();

  // Stops the worker and waits for it; the worker closes the socket on its way
  // out, without a callback. A second call does nothing.
  static void destroy();

  // The worker's body. Throws SocketError when called on any other thread
  // (for example from a script).
  static void threadRun();
};

}  // namespace net

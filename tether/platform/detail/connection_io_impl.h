#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tether/platform/connection_io.h"
#include "tether/platform/detail/socket_support.h"
#include "tether/platform/detail/socket_wait.h"

namespace tether {

// Everything but Shutdown runs on the owner's thread.
struct TConnectionIO::TImpl {
  explicit TImpl(asio::io_context& AContext) : Socket(AContext) {}

  // After a connect or an accept: the socket is live and the buffer empty.
  void Attach();
  // Any thread: ends the connection and wakes a wait or a write blocked on it.
  void Shutdown();
  // Releases the socket.
  void CloseSocket();

  std::size_t Buffered() const { return Input.size() - InputStart; }
  // Waits for the socket (not the buffer); at once when the connection ended.
  detail::TReadiness WaitSocket(int ATimeoutMs);
  // Appends what the socket holds now. REQUIRES: the socket is readable.
  void Fill();
  // Appends what already arrived, without waiting.
  void Poll();
  void Take(uint8_t* ADest, std::size_t ACount);
  // Fills ADest completely, waiting at most ReadTimeoutMs for each piece.
  void ReadExact(uint8_t* ADest, std::size_t ACount);
  void WriteAll(const uint8_t* AData, std::size_t ACount);

  asio::ip::tcp::socket Socket;
  std::vector<uint8_t> Input;  // Input[InputStart..] is received and not taken
  std::size_t InputStart = 0;
  bool Ended = true;  // no live connection: none yet, closed by either side, or failed
  int ReadTimeoutMs = TConnectionIO::DefaultReadTimeoutMs;

  std::mutex FdLock;  // guards Fd: a shutdown from another thread must never meet a reused descriptor
  int Fd = -1;
};

}  // namespace tether

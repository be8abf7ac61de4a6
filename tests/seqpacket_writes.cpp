// The sizes of a program's writes to standard output, seen through a
// sequenced-packet socket, where each write is one message.
//
// usage: seqpacket_writes --largest
//          prints the longest message, up to 1 MiB, that a socket pair here
//          carries
//        seqpacket_writes SIZES COMMAND...
//          runs COMMAND with standard output on the socket, copies each
//          message to standard output, and writes each message's size on a
//          line of the file SIZES
//
// AF_UNIX takes a message of at most the send buffer less 32 bytes, and a
// send buffer over /proc/sys/net/core/wmem_max only with SO_SNDBUFFORCE
// (root's, or CAP_NET_ADMIN's).
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kOneMiB = 1048576;

struct SocketPair {
  int read_end = -1;
  int write_end = -1;
};

SocketPair socket_pair() {
  int fds[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return {};
  const int asked = static_cast<int>(kOneMiB + 4096);  // the kernel doubles what it grants
  if (setsockopt(fds[1], SOL_SOCKET, SO_SNDBUFFORCE, &asked, sizeof asked) != 0) {
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
  }
  return {fds[0], fds[1]};
}

// The longest message the pair's send buffer allows that the kernel also
// finds the memory for.
std::size_t largest_message(const SocketPair& sockets) {
  int granted = 0;
  socklen_t size_of_granted = sizeof granted;
  getsockopt(sockets.write_end, SOL_SOCKET, SO_SNDBUF, &granted, &size_of_granted);
  std::size_t size = std::min(kOneMiB, static_cast<std::size_t>(std::max(granted - 32, 0)));
  const std::string probe(size, 'p');
  std::vector<char> received(size + 1);
  while (size > 0 &&
         send(sockets.write_end, probe.data(), size, MSG_DONTWAIT) != static_cast<ssize_t>(size)) {
    size /= 2;
  }
  if (size > 0 &&
      recv(sockets.read_end, received.data(), received.size(), 0) != static_cast<ssize_t>(size)) {
    size = 0;
  }
  return size;
}

int run_with_output_on(const SocketPair& sockets, const char* sizes_path, char** command) {
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(sockets.write_end, STDOUT_FILENO) == -1) _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  close(sockets.write_end);
  std::ofstream sizes(sizes_path);
  // A message longer than 1 MiB shows as one byte more.
  std::vector<char> message(kOneMiB + 1);
  ssize_t got = 0;
  while ((got = recv(sockets.read_end, message.data(), message.size(), 0)) > 0) {
    sizes << got << '\n';
    std::cout.write(message.data(), got);
  }
  std::cout.flush();
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  const SocketPair sockets = socket_pair();
  if (sockets.read_end == -1) return 1;
  if (argc == 2 && std::strcmp(argv[1], "--largest") == 0) {
    std::cout << largest_message(sockets) << '\n';
    return 0;
  }
  if (argc < 3) return 2;
  return run_with_output_on(sockets, argv[1], argv + 2);
}

// The loopback fake of the account service as a program, for the run of the
// real vxm: vxm_account_fake FOLDER [EMAIL] serves on 127.0.0.1, writes its
// base URL to FOLDER/base, every request it sees as "METHOD path" lines to
// FOLDER/requests, and the code mailed to EMAIL to FOLDER/code. It ends when
// FOLDER/stop appears, or after ten minutes at most.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/account_fake.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  const std::string email = argc > 2 ? argv[2] : "";
  vxm::testing::AccountFake fake;
  {
    std::ofstream(folder / "base.tmp") << fake.base() << "\n";
    std::filesystem::rename(folder / "base.tmp", folder / "base");
  }
  std::size_t written = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!std::filesystem::exists(folder / "stop") && std::chrono::steady_clock::now() < end) {
    const auto seen = fake.requests();
    if (seen.size() > written) {
      std::ofstream out(folder / "requests", std::ios::app);
      for (; written < seen.size(); ++written) out << seen[written].method << " " << seen[written].path << "\n";
    }
    if (!email.empty())
      if (auto code = fake.mailboxCode(email)) std::ofstream(folder / "code") << *code << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

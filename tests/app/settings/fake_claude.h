#pragma once
// A fake `claude` command for the MCP pane's registration tests: HOME's login
// profile puts $HOME/bin first, and the fake there logs its arguments to
// $HOME/calls, keeps the registration in $HOME/registered, and fails ("boom",
// status 1) or hangs while $HOME/fail or $HOME/hang exists.
#include <filesystem>
#include <fstream>

namespace fake_claude {

inline void install(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  fs::create_directories(home / "bin");
  std::ofstream(home / ".profile") << "PATH=\"$HOME/bin:$PATH\"\nexport PATH\n";
  std::ofstream(home / "bin" / "claude") << "#!/bin/sh\n"
                                            "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$HOME/calls\"\n"
                                            "echo >> \"$HOME/calls\"\n"
                                            "[ -e \"$HOME/hang\" ] && [ \"$2\" != get ] && sleep 600\n"
                                            "if [ -e \"$HOME/fail\" ] && [ \"$2\" != get ]; then echo boom >&2; exit 1; fi\n"
                                            "case \"$2\" in\n"
                                            "  get) [ -e \"$HOME/registered\" ] ;;\n"
                                            "  add) touch \"$HOME/registered\"; echo \"Added server\" ;;\n"
                                            "  remove) rm -f \"$HOME/registered\"; echo \"Removed server\" ;;\n"
                                            "esac\n";
  fs::permissions(home / "bin" / "claude", fs::perms::owner_all);
}

}  // namespace fake_claude

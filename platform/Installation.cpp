#include "platform/Installation.h"

#include <system_error>

#include "platform/InstallLayout.h"

namespace zelkor {

namespace {

// Made absolute when remembered: the working directory may change later.
std::filesystem::path& ArgumentFolder() {
  static std::filesystem::path folder;
  return folder;
}

// The running program's file as the system names it; empty where it offers no way to ask.
std::filesystem::path SystemProgramFile() {
#if defined(__linux__)
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return file;
#endif
  return {};
}

}  // namespace

void RememberProgramArgument(const char* argument) {
  if (argument == nullptr) return;
  const std::filesystem::path file(argument);
  // A bare name was found on the search path, which says nothing about the folder.
  if (!file.has_parent_path()) return;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (!error) ArgumentFolder() = absolute.parent_path();
}

std::filesystem::path ProgramFolder() {
  const std::filesystem::path file = SystemProgramFile();
  if (!file.empty()) return file.parent_path();
  return ArgumentFolder();
}

std::filesystem::path InstalledDataFolder() {
  const std::filesystem::path folder = ProgramFolder();
  if (folder.empty()) return {};
  return (folder / DataFolderFromProgram).lexically_normal();
}

}  // namespace zelkor

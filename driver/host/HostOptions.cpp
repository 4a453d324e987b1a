/*
 * Turns the command line into HostOptions and derives a default socket path from the environment.
 * Parsing stops at the first bad argument, with the options before it already stored.
 * defaultSocketPath takes its variables from a map, which processEnvironment can fill from the
 * live environment, and looks at the disk only for system.reg.
 */
#include "driver/host/HostOptions.h"

#include "driver/DeviceProtocol.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace drvhost {

const char kHostUsage[] =
    "Usage: Kinetra32 [--socket <path>] [--source auto|connector|poll] [--poll-interval <ms>]\n"
    "Runs the process-monitor driver and serves its device \\\\.\\Kinetra2PM on a local socket.\n";

bool parseHostOptions(const std::vector<std::string>& args, HostOptions* options, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i on to the value so the loop does not read it as an option: for "--socket /x", i goes
    // from 0 to 1 here and the loop continues at 2.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--socket") {
      if (!value(&v))
        return false;
      if (v.empty()) {
        *error = "--socket needs a path";
        return false;
      }
      options->socketPath = v;
    } else if (arg == "--source") {
      if (!value(&v))
        return false;
      if (v == "auto")
        options->source = SourceChoice::Auto;
      else if (v == "connector")
        options->source = SourceChoice::Connector;
      else if (v == "poll")
        options->source = SourceChoice::Poll;
      else {
        *error = "unknown source: " + v;
        return false;
      }
    } else if (arg == "--poll-interval") {
      if (!value(&v))
        return false;
      char* end = nullptr;
      const long ms = std::strtol(v.c_str(), &end, 10);
      // *end is non-zero when text follows the number, so "10ms" is refused. An empty string
      // leaves *end zero and needs its own test. Numbers too big for a long are clamped by strtol
      // and fail the range check.
      if (v.empty() || *end || ms < 1 || ms > 1000) {
        *error = "--poll-interval takes 1 to 1000 ms";
        return false;
      }
      options->pollIntervalMs = static_cast<int>(ms);
    } else {
      *error = "unknown option: " + arg;
      return false;
    }
  }
  return true;
}

std::string defaultSocketPath(const std::map<std::string, std::string>& environment) {
  auto get = [&](const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  std::string prefix = get("WINEPREFIX");
  // A relative or empty HOME names no folder (it would be taken from the working folder or the root).
  std::string home = get("HOME");
  if (home.empty() || home[0] != '/')
    home.clear();
  if (prefix.empty() && !home.empty()) {
    struct stat st {};
    if (stat((home + "/.wine/system.reg").c_str(), &st) == 0)
      prefix = home + "/.wine";
  }
  if (prefix.empty()) {
    std::string data = get("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/')
      data = home.empty() ? std::string() : home + "/.local/share";
    if (data.empty())
      return {};
    prefix = data + "/trevanto/machine";
  }
  // "/p//" becomes "/p"; the size test keeps a lone "/" from becoming empty.
  while (prefix.size() > 1 && prefix.back() == '/')
    prefix.pop_back();
  return prefix + "/" + pmwire::kRunFolderName + "/" + pmwire::kSocketFileName;
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> result;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". Entries without
    // '=' are skipped, and emplace keeps the first of duplicate names.
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      result.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return result;
}

} // namespace drvhost

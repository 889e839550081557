#include "platform/os/plat.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// The settings file holds one value per line, "name=dword:0x0000000b" or
// "name=sz:text". In a text, control characters and the backslash are written
// as \xHH so that any bytes survive one line. Lines we cannot read are kept
// as they are when the file is rewritten.

namespace plat {

bool settings_file(char* buffer, unsigned size) {
  if (size == 0) return false;
  const char* over = getenv("QUILLMERE_SETTINGS");
  const char* xdg = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  int n = -1;
  if (over && over[0])
    n = snprintf(buffer, size, "%s", over);
  else if (xdg && xdg[0] == '/')  // a relative XDG_CONFIG_HOME is to be ignored
    n = snprintf(buffer, size, "%s/Tolvane Games/Quillmere/settings", xdg);
  else if (home && home[0])
    n = snprintf(buffer, size, "%s/.config/Tolvane Games/Quillmere/settings", home);
  if (n < 0 || (unsigned)n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

namespace {

struct Value {
  unsigned type = 0;
  std::string data;
};

// The whole file as lines; false when it exists but cannot be read.
bool read_lines(const char* path, std::vector<std::string>& lines) {
  FILE* f = fopen(path, "rb");
  if (!f) return errno == ENOENT || errno == ENOTDIR;
  std::string line;
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back((char)c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  bool ok = !ferror(f);
  fclose(f);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return ok;
}

bool line_has_name(const std::string& line, const char* name) {
  size_t eq = line.find('=');
  return eq != std::string::npos && eq == strlen(name) && strncasecmp(line.c_str(), name, eq) == 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decode_text(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    int hi = hex_digit(text[i + 2]), lo = hex_digit(text[i + 3]);
    if (hi < 0 || lo < 0) return false;
    out.push_back((char)(hi * 16 + lo));
    i += 3;
  }
  return true;
}

std::string encode_text(const char* data, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; i++) {
    unsigned char c = (unsigned char)data[i];
    if (c < 0x20 || c == 0x7f || c == '\\') {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    } else {
      out.push_back((char)c);
    }
  }
  return out;
}

bool parse_value(const std::string& line, Value& v) {
  size_t eq = line.find('=');
  const char* kind = line.c_str() + eq + 1;
  if (strncmp(kind, "dword:", 6) == 0) {
    const char* digits = kind + 6;
    if (!(*digits >= '0' && *digits <= '9')) return false;
    char* end = nullptr;
    errno = 0;
    // Hexadecimal as written, or decimal by hand; never octal.
    bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    unsigned long long n = strtoull(digits, &end, hex ? 16 : 10);
    if (errno || *end || n > 0xffffffffull) return false;
    uint32_t d = (uint32_t)n;
    v.type = SETTING_DWORD;
    v.data.assign((const char*)&d, 4);
    return true;
  }
  if (strncmp(kind, "sz:", 3) == 0) {
    v.type = SETTING_SZ;
    return decode_text(line.substr(eq + 1 + 3), v.data);
  }
  return false;
}

std::string format_line(const char* name, unsigned type, const void* data, unsigned size) {
  std::string line = name;
  if (type == SETTING_DWORD) {
    uint32_t d;
    memcpy(&d, data, 4);
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", d);
    line += "=dword:";
    line += text;
  } else {
    line += "=sz:";
    line += encode_text((const char*)data, size);
  }
  return line;
}

bool valid_name(const char* name) { return name && name[0] && !strpbrk(name, "=\r\n"); }

// mkdir -p of the folder that holds path.
bool make_parent_folders(const std::string& path) {
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] != '/') continue;
    std::string folder = path.substr(0, i);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes the lines to a temporary file beside path and renames it into place,
// so a reader sees the old file or the new one, never a part. A settings file
// that is a symbolic link is replaced at the link's target, and an existing
// file keeps its permissions.
bool replace_file(const std::string& linkPath, const std::vector<std::string>& lines) {
  char* target = realpath(linkPath.c_str(), nullptr);
  const std::string path = target ? target : linkPath;
  free(target);
  std::string temp = path + ".tmp" + std::to_string((long)getpid());
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  struct stat old;
  if (stat(path.c_str(), &old) == 0) ok = fchmod(fileno(f), old.st_mode & 07777) == 0;
  for (const std::string& l : lines) ok = ok && fwrite(l.data(), 1, l.size(), f) == l.size() && fputc('\n', f) != EOF;
  ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = (fclose(f) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool settings_read(const char* name, unsigned* type, void* data, unsigned* size) {
  char path[4096];
  std::vector<std::string> lines;
  if (!valid_name(name) || !settings_file(path, sizeof(path)) || !read_lines(path, lines)) return false;
  for (const std::string& line : lines) {
    Value v;
    if (!line_has_name(line, name) || !parse_value(line, v)) continue;
    if (type) *type = v.type;
    unsigned capacity = size ? *size : 0;
    if (size) *size = (unsigned)v.data.size();
    if (v.data.size() > capacity || (!data && !v.data.empty())) return false;
    memcpy(data, v.data.data(), v.data.size());
    return true;
  }
  return false;
}

bool settings_write(const char* name, unsigned type, const void* data, unsigned size) {
  if (!valid_name(name) || (type != SETTING_SZ && type != SETTING_DWORD) || (type == SETTING_DWORD && size != 4) ||
      (!data && size))
    return false;
  char path[4096];
  std::vector<std::string> lines;
  if (!settings_file(path, sizeof(path)) || !read_lines(path, lines)) return false;

  // The new value takes the place of the first line of that name; others go.
  std::vector<std::string> out;
  bool placed = false;
  for (const std::string& line : lines) {
    if (!line_has_name(line, name)) {
      out.push_back(line);
    } else if (!placed) {
      out.push_back(format_line(name, type, data, size));
      placed = true;
    }
  }
  if (!placed) out.push_back(format_line(name, type, data, size));
  return make_parent_folders(path) && replace_file(path, out);
}

}  // namespace plat

/*
 * Splits semantic strings by taking trailing digits as the index and upper-casing the rest, and
 * numbers vertex-input names by their place in a table.
 */
#include "platform/d3dcompiler/semantic.h"
#include <cctype>
#include <cstring>

namespace d3dc {

bool split_semantic(const char* text, Semantic* out) {
  if (!text || !*text) return false;
  size_t len = strlen(text), digits = 0;
  while (digits < len && isdigit((unsigned char)text[len - 1 - digits])) digits++;
  // Text made of digits alone has no name. Both refusals come before out is touched.
  if (digits == len || digits > 2) return false;
  out->name.clear();
  for (size_t i = 0; i < len - digits; i++) out->name += (char)toupper((unsigned char)text[i]);
  out->index = 0;
  for (size_t i = len - digits; i < len; i++) out->index = out->index * 10 + (text[i] - '0');
  return true;
}

int vertex_input_usage(const std::string& name) {
  // The position is the D3DDECLUSAGE value (TEXCOORD is 5), so the order must not change.
  static const char* const usages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",     "PSIZE",
                                       "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                       "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  for (int i = 0; i < (int)(sizeof(usages) / sizeof(usages[0])); i++)
    if (name == usages[i]) return i;
  return -1;
}

}  // namespace d3dc

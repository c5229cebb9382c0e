// embed_page <page folder> <output .cpp>: writes the page files as C++ source. The output is left
// untouched when the folder's files have not changed, so the program is rebuilt only when they do.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "page_embedder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_page <page folder> <output .cpp>\n";
    return 2;
  }
  auto files = embed_page::read_page_folder(argv[1]);
  if (!files) {
    std::cerr << "embed_page: " << files.error() << "\n";
    return 1;
  }
  // This program's own bytes take part in the fingerprint: a changed embedder writes its output anew.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string generator((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  std::string fingerprint = embed_page::fingerprint(*files, generator);

  std::ifstream existing(argv[2], std::ios::binary);
  std::string first_line;
  std::getline(existing, first_line);
  if (existing && embed_page::recorded_fingerprint(first_line) == fingerprint) return 0;

  auto source = embed_page::render_source(*files, fingerprint);
  if (!source) {
    std::cerr << "embed_page: " << source.error() << "\n";
    return 1;
  }
  // Written beside the output and renamed, so a build that stops half-way leaves no torn source.
  std::filesystem::path output = argv[2];
  std::filesystem::path partial = output.string() + ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out << *source;
  std::error_code error;
  if (!out.flush() || (out.close(), std::filesystem::rename(partial, output, error), error)) {
    std::cerr << "embed_page: cannot write " << output.string() << "\n";
    return 1;
  }
  return 0;
}

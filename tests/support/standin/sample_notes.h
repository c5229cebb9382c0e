#pragma once
// Notes for the stand-in to serve: a few books for trying the client by hand, and large generated
// answers for the benchmarks.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace memoquill::test_support {

// Four notes of three books (one book name holds a ":", which the note file name replaces).
nlohmann::json sample_notes();

// `count` notes of about 1.7 KB each over `books` books, ids "<prefix>-0", "<prefix>-1", ...
nlohmann::json generated_notes(std::size_t count, std::size_t books, const std::string& prefix = "note");

// The service's success answer around `notes`: {"code":0,"message":"success","data":[...]}.
std::string notes_answer(const nlohmann::json& notes);

}  // namespace memoquill::test_support

/*
 * Process entry: hands the arguments to process_entry and returns its exit code.
 */
#include "app/process.h"

int main(int argc, char** argv) { return memoquill::app::process_entry(argc, argv); }

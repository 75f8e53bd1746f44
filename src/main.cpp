/*
 * Program entry; `qelm::run` does all the work.
 */
#include "src/lib/run.hpp"

int main() { qelm::run(); }

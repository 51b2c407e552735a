/*
 * Starts the launcher; run ends the process itself, without returning.
 */
#include "app/run.hpp"

int main(int argc, char** argv) {
    tw::run(argc, argv);
}

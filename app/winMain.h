#pragma once

// The program entry (main stands for it) and the orderly shut-down shared by
// the normal end, quit_game and fatal.

// Brings every system up in order, runs the main loop until the window is
// closed and takes the systems down again; 0 after an orderly shut-down.
int app_main(int argc, char** argv);

void shut_down_app();

// Exported for the plug-in: the shut-down, then exit with the code. Never returns.
[[noreturn]] void quit_game(int exit_code);

// Called with each start-up and shut-down step's name just before it runs;
// tests log the order with it and inject faults. Null in the program.
extern void (*app_step_probe)(const char* step);

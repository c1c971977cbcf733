// The pause that keeps TARBEN's message on the screen before the main
// office program takes it over.
#pragma once

// Milliseconds to wait after a message: the host setting tarben.pause
// (default 3000; 0 for none).
int MessagePauseMs();

// Waits MessagePauseMs() on the host clock when message is not empty.
void PauseAfterMessage(const char* message);

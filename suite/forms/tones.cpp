// The two warning tones.
#include "suite/forms/forms.h"
#include "suite/host/terminal.h"

void ClickBeep() {
    host::SoundTone(kClickHertz, kClickMs);
}
void ErrorBeep() {
    host::SoundTone(kErrorHertz, kErrorMs);
}

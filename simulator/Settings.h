#ifndef SETTINGS_H
#define SETTINGS_H

#include <string>

// The steps of a run in their order; a hang can be asked for after any of them.
enum class Step { Check, Http, Wait, Ready, Erase, Restart, Program, Verify, Start };

const char *stepName(Step step);

struct Fault
{
    enum class Kind {
        None,
        NoBootloader,
        SlowBootloader,
        EraseFail,
        WriteFail,
        VerifyFail,
        Crash,
        Hang
    };

    Kind kind = Kind::None;
    unsigned long block = 0; // WriteFail: the 1-based block that fails
    Step hangAfter = Step::Check; // Hang
};

// What the environment asks of a run. The front-end starts the simulator
// with its own environment, so these reach it however it is started.
struct Settings
{
    double pace = 1.0;
    Fault fault;
    std::string flashImagePath; // empty: no image is written
};

// Reads PELLIX_SIM_PACE, PELLIX_SIM_FAULT and PELLIX_SIM_FLASH_IMAGE. On a bad
// value returns false with what is wrong in `problem`.
bool readSettings(Settings &settings, std::string &problem);

bool parseFault(const std::string &text, Fault &fault, std::string &problem);
bool parsePace(const std::string &text, double &pace, std::string &problem);

#endif // SETTINGS_H

// pellix_flash, the device simulator that ships with the front-end. It takes
// the real flasher's command line, checks the HEX file for real and plays the
// device's side of a flash run, so the whole program can be tried without a
// device. It never opens a socket, whatever address it is given.

#include "CommandLine.h"
#include "Console.h"
#include "IntelHex.h"
#include "Session.h"
#include "Settings.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef PELLIX_SIM_VERSION
#    define PELLIX_SIM_VERSION "0.0.0"
#endif

int main(int argc, char *argv[])
{
    const CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.problem.empty()) {
        printErrorLine("error: " + cl.problem);
        return EXIT_USAGE;
    }
    if (cl.action == CommandLine::Action::Help) {
        std::fputs(usageText().c_str(), stdout);
        return EXIT_FLASHED;
    }
    if (cl.action == CommandLine::Action::Version) {
        std::puts("pellix_flash " PELLIX_SIM_VERSION " (device simulator)");
        return EXIT_FLASHED;
    }

    Settings settings;
    std::string problem;
    if (!readSettings(settings, problem)) {
        printErrorLine("error: " + problem);
        return EXIT_USAGE;
    }

    // Every refusal is one line with nothing before it; a run that starts says
    // first of all that it is a simulation.
    intelhex::Image image;
    intelhex::Error hexError;
    if (!intelhex::readFile(cl.options.hexFile, image, hexError)) {
        printErrorLine("error: " + hexError.toString());
        return EXIT_BAD_HEX;
    }

    const Console console(cl.options.debug, settings.pace);
    Session session(cl.options, settings, image, console);
    if (!session.checkFault(problem)) {
        printErrorLine("error: " + problem);
        return EXIT_USAGE;
    }

    console.line(format("pellix_flash %s device simulator: no device is contacted, nothing is sent "
                        "over the network (target %s:%u)",
                        PELLIX_SIM_VERSION, cl.options.address.c_str(), unsigned(cl.options.port)));
    return session.run();
}

// salvage-cli: the recovery engine without a window.

#include <cstdio>
#include <iostream>

#include "app/startup.h"
#include "cli/cli_context.h"
#include "platform/program_paths.h"

int main(int argc, char** argv) {
    using namespace salvage;
    cli::CliContext ctx;
    const std::string programFile = platform::programFile();
    ctx.app.programFolder = platform::folderOfProgram(programFile);
    ctx.app.programBaseName = platform::baseNameOfProgram(programFile);
    ctx.app.definitionFolder = app::definitionFolder(ctx.app.profile, ctx.app.programFolder,
                                                     app::installedDefinitionFolder(ctx.app.programFolder));

    CLI::App app{"Salvage Data Recovery - recovers deleted files and folders from disks and disk images",
                 "salvage-cli"};
    app.set_version_flag("--version", std::string("salvage-cli ") + SALVAGE_VERSION);
    app.require_subcommand(1);
    // The global options are taken after the command too: the commands,
    // made after this, pass the options they do not know up to here.
    app.fallthrough();
    app.add_option("--image", ctx.global.images,
                   "attach a disk image as the next disk number (repeatable; before or after the command)");
    app.add_flag("--all-disks", ctx.global.allDisks, "list every disk, not only removable and external ones");
    app.add_flag("--quiet", ctx.global.quiet, "no progress lines");
    app.add_flag("--verbose", ctx.global.verbose, "more detail on errors");

    for (auto& setup : cli::commandRegistry()) setup(app, ctx);
    // Before the command or among its own options, as the user likes to
    // write it.
    cli::addSectorSizeOption(&app, ctx.global.sectorSize);
    // Set after the commands, which would take it over as their own.
    app.footer(cli::kExitStatusHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? cli::kExitDone : cli::kExitUsage;
    } catch (const cli::PartialResult& e) {
        std::fflush(stdout);
        std::cerr << "salvage-cli: " << e.what() << '\n';
        return cli::kExitPartial;
    } catch (const cli::StoppedResult& e) {
        std::fflush(stdout);
        std::cerr << "salvage-cli: " << e.what() << '\n';
        return cli::kExitStopped;
    } catch (const cli::UserError& e) {
        std::fflush(stdout);
        std::cerr << "salvage-cli: " << e.what() << '\n';
        return cli::kExitFailed;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "salvage-cli: " << e.what() << '\n';
        return cli::kExitFailed;
    }
    return cli::kExitDone;
}

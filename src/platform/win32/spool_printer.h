// The system's default printer on Windows: each printout is one raw job
// handed to the print spooler (OpenPrinterW, StartDocPrinterW, WritePrinter).
#pragma once

#include <string>

#include "platform/printer.h"

namespace platform {

class SpoolPrinter final : public Printer {
public:
    // `printerName` empty: the user's default printer, looked up per job.
    explicit SpoolPrinter(std::string printerName = {});

    // False with a short reason when there is no printer, or the spooler
    // refuses the job or does not take all of it.
    bool printJob(const PrintJob& job, std::string& reason) override;

private:
    std::string printerName_;
};

}  // namespace platform

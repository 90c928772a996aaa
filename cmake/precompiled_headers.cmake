# Precompiled headers for the targets whose sources all include the same
# heavy headers: the command line (CLI11, JSON), the desktop program (Qt)
# and the tests (GoogleTest, JSON, Qt). Measured per source, they save 10-30 %
# there; the core library's sources include little and build no faster with
# one. Off for the Windows build, which then also checks that every file
# includes what it uses.
if(WIN32)
  set(SALVAGE_PCH_DEFAULT OFF)
else()
  set(SALVAGE_PCH_DEFAULT ON)
endif()
option(SALVAGE_PCH "Build with precompiled headers" ${SALVAGE_PCH_DEFAULT})

set(SALVAGE_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread> <unordered_map> <vector>)
# The widgets most screens use.
set(SALVAGE_PCH_QT <QApplication> <QCheckBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QString> <QTimer>
    <QTreeWidget> <QVBoxLayout> <QWidget>)

# salvage_precompile(TARGET header...): TARGET's sources start from these
# headers, built once for it.
function(salvage_precompile target)
  if(SALVAGE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# salvage_precompile_like(TARGET FROM): TARGET takes FROM's precompiled
# headers as they are (same compile flags needed).
function(salvage_precompile_like target from)
  if(SALVAGE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# The tests' own code is built with less optimisation and line tables only:
# most of a clean build is the code GoogleTest's macros expand to, and -O2
# with full debug information doubles its time. The core library the tests
# link is the one the programs are built from, flags and all.
set(SALVAGE_TEST_CXX_FLAGS "-O1;-g1" CACHE STRING "Extra compile flags for the sources of the tests (release builds)")
function(salvage_test_flags target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE ${SALVAGE_TEST_CXX_FLAGS})
  endif()
endfunction()

"""The Python harness of the installer's demo, tests and benchmarks: the local HTTPS site (nginx
with a test authority, signed packages, the statistics endpoint), the statistics events as the
service reads them, and the driver of the real installer window.

  local_site     the local site: authority, package, signature, nginx as a child process
  nginx_conf     the one nginx configuration of the local site and of the C++ tests' servers
  stats_events   the one check of a statistics request
  window_driver  Xvfb, a private home, clicks and screenshots of the real window
  demo_drive     drives the demo's installation without a person
  demo_report    prints what the demo's installation left on the machine

Its users put scripts/ on PYTHONPATH (scripts/*.sh, the tests' CMake) or run from scripts/, and
run the modules with python3 -m vantoria_harness.<module>.
"""

add_subdirectory(thread_faults)
qelm_add_e2e_test(e2e.thread_faults test_thread_faults.py TIMEOUT 180)

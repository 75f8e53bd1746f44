add_subdirectory(local_page)
qelm_add_e2e_test(e2e.local_page test_local_page.py TIMEOUT 120)

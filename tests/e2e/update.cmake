qelm_add_e2e_test(e2e.update test_update.py TIMEOUT 240)

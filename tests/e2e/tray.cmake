qelm_add_e2e_test(e2e.tray test_tray.py TIMEOUT 240)

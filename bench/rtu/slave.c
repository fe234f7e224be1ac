/* A fast RTU slave for benchmarks: libmodbus on a serial device (one end of a pty pair), slave 1,
 * until it is killed. Holding register n holds n.
 *   rtu-slave DEVICE */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>

#define POINTS 2000

int main(int argc, char* argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 115200, 'N', 8, 1);
    modbus_mapping_t* map = modbus_mapping_new(POINTS, POINTS, POINTS, POINTS);
    if (!ctx || !map || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "cannot set up the slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    for (int n = 0; n < POINTS; ++n)
        map->tab_registers[n] = (uint16_t)n;
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0)
            modbus_reply(ctx, query, rc, map);
        else if (rc < 0 && errno != ETIMEDOUT && errno != EMBBADCRC && errno != EMBBADDATA)
            modbus_flush(ctx); /* garbage or a cut frame: start again on a clean line */
    }
}
